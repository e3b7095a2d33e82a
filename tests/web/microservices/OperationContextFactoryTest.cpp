// Service-account contexts: the account's credentials and the scope go to the token generator, its token
// becomes the context's bearer token with a fresh request id, and failures become the client error.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/microservices/MicroserviceApiError.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/TokenGenerator.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"
#include "web/microservices/ServiceAccount.h"

namespace
{

// Answers the first two requests with a token and fails from the third on, so one factory can show
// both outcomes.
class ScriptedTokens final : public web::TokenGenerator
{
public:
    // The generator is handed over to the factory, so it records into a vector owned by the test,
    // which must outlive that factory.
    explicit ScriptedTokens(std::vector<std::string>& requests) : m_requests(requests) {}
    std::string token(std::string_view credentials, std::string_view scope) override
    {
        // Recorded before the check, so the failing request counts too: sizes 1 and 2 return a
        // token, size 3 throws.
        m_requests.push_back(std::string(credentials) + " " + std::string(scope));
        if (m_requests.size() > 2)
            throw std::runtime_error("identity server away");
        return "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJzdmMifQ.c2ln";
    }

private:
    std::vector<std::string>& m_requests;
};

TEST(ServiceAccountContexts, TokensFromTheGeneratorAndFailuresAsClientErrors)
{
    std::vector<std::string> requests;
    // The credentials are encoded before they reach the factory, which must pass them on
    // unchanged.
    web::MicroserviceOperationContextFactory factory(utils::encodeBase64("svc:pw"), "edr_legacy",
                                                     std::make_unique<ScriptedTokens>(requests));
    const auto first = factory.createContext();
    const auto second = factory.createContext();
    EXPECT_EQ(first.rawToken(), "eyJhbGciOiJub25lIn0.eyJjbGllbnRfaWQiOiJzdmMifQ.c2ln");
    EXPECT_TRUE(first.tokenHasClaims());
    EXPECT_FALSE(first.isQolUser());
    EXPECT_NE(first.requestId(), second.requestId());
    // The length of a uuid in text form: 32 digits and 4 hyphens.
    EXPECT_EQ(first.requestId().size(), 36u);
    // Two contexts made two identical requests, so the token is asked for each time. This has to
    // be checked before the third call, which adds another entry.
    EXPECT_EQ(requests, (std::vector<std::string>(2, utils::encodeBase64("svc:pw") + " edr_legacy")));
    try
    {
        factory.createContext();
        ADD_FAILURE() << "no error";
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Failed to generate service user token: identity server away");
        // A failed token request must not look like a cloud call that used up its retries.
        EXPECT_FALSE(e.retriesExhausted());
    }
}

// The account comes from the settings only when the credentials store has none; a password there in clear is
// warned about, one in an owner-only file is not. Without an account the factory is not built.
TEST(ServiceAccountContexts, TheAccountsSourcesAndTheirChecks)
{
    vqtest::TempDir dir("vq-service-account");
    vqtest::RecordingReporter configurationLog;
    // Each call overwrites the same VqServer.ini, so every case finishes with its configuration
    // before the next one is written.
    const auto configuration = [&](const std::string& ini) {
        vqtest::writeFile(dir.path() / "VqServer.ini", ini);
        return std::make_unique<utils::ConfigurationManager>(configurationLog, dir.path() / "VqServer.ini",
                                                             utils::ConfigurationManager::Role::Server);
    };
    vqtest::RecordingReporter log;

    // Without Enabled the result is null and no exception, even though a complete account is given
    // and there is no token provider: the switch is looked at first.
    auto disabled = configuration("[NimbraMicroservices]\nServiceUserName=svc\nServiceUserPassword=pw\n");
    EXPECT_EQ(web::createMicroserviceOperationContextFactory("NimbraMicroservices", disabled.get(), nullptr, &log,
                                                             "edr_legacy", nullptr),
              nullptr);

    // The password and the token provider are both missing here, and the message names the
    // account, so that check comes before the provider's.
    auto incomplete = configuration("[NimbraMicroservices]\nEnabled=true\nServiceUserName=svc\n");
    try
    {
        web::createMicroserviceOperationContextFactory("NimbraMicroservices", incomplete.get(), nullptr, &log,
                                                       "edr_legacy", nullptr);
        ADD_FAILURE() << "built without a password";
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        EXPECT_EQ(std::string(e.what()), "Missing user or password for microservice service account");
    }
    auto withoutTokens = configuration("[NimbraMicroservices]\nEnabled=true\nServiceUserName=svc\n"
                                       "ServiceUserPassword=pw\n");
    try
    {
        web::createMicroserviceOperationContextFactory("NimbraMicroservices", withoutTokens.get(), nullptr, &log,
                                                       "edr_legacy", nullptr);
        ADD_FAILURE() << "built without a token provider";
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        EXPECT_EQ(std::string(e.what()), "No identity server token provider");
    }

    // Enabled is absent again, yet the account is returned: readServiceAccount does not depend on
    // the switch.
    auto inClear = configuration("[NimbraMicroservices]\nServiceUserName=svc\nServiceUserPassword=pw\n");
    const auto clear = microservice::readServiceAccount(*inClear, nullptr, log);
    EXPECT_EQ(clear.userName, "svc");
    EXPECT_EQ(clear.password, "pw");
    EXPECT_TRUE(log.contains("read from the configuration file in clear"));

    // Removes the warning of the previous case, which would otherwise make the last check fail.
    log.clear();
    const auto file = dir.path() / "service-password";
    vqtest::writeFile(file, "from-file\n");
    // Leaves read and write to the owner alone. The file must exist by now, so this follows the
    // write.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Both password settings are present, to show that the file wins over the clear value.
    auto fromFile =
        configuration("[NimbraMicroservices]\nServiceUserName=svc\nServiceUserPasswordFile=" + file.string() +
                      "\nServiceUserPassword=ignored\n");
    const auto filed = microservice::readServiceAccount(*fromFile, nullptr, log);
    // The line break at the end of the file is not part of the password.
    EXPECT_EQ(filed.password, "from-file");
    EXPECT_FALSE(log.contains("in clear"));
}

}  // namespace
