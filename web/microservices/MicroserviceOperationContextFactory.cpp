/*
 * Builds the operation contexts that cloud client calls carry, either from a caller's token or
 * from one generated for the service account. The creating function reads the account once and
 * encodes it; the factory then asks its generator for a token on each createContext call.
 */
#include "web/microservices/MicroserviceOperationContextFactory.h"

#include <fmt/format.h>

#include "cloud/microservices/MicroserviceApiError.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/Base64.h"
#include "web/auth/IdentityServerTokenGenerator.h"
#include "web/auth/Token.h"
#include "web/microservices/ServiceAccount.h"

namespace web
{

// Passes on the token's text together with its decoded claims; isQolUser goes through unchanged
// and may be unset.
microservice_api::OperationContext contextFromToken(const jwt::Token& token, boost::optional<bool> isQolUser)
{
    return microservice_api::OperationContext(token.text(), token.hasClaims(), isQolUser);
}

MicroserviceOperationContextFactory::MicroserviceOperationContextFactory(
    std::string credentials, std::string scope, std::unique_ptr<web::TokenGenerator> tokenGenerator,
    std::shared_ptr<web::TokenProvider> tokens)
    : m_credentials(std::move(credentials)),
      m_scope(std::move(scope)),
      m_tokens(std::move(tokens)),
      m_tokenGenerator(std::move(tokenGenerator))
{
}

// Defined here because the header only forward-declares TokenGenerator, and destroying the
// unique_ptr needs the complete type. The generator is declared after the provider, so it is
// destroyed first.
MicroserviceOperationContextFactory::~MicroserviceOperationContextFactory() = default;

microservice_api::OperationContext MicroserviceOperationContextFactory::createContext()
{
    try
    {
        // Generation and decoding are both inside the try, so an undecodable token is reported the
        // same way as a refused one.
        const jwt::Token token(m_tokenGenerator->token(m_credentials, m_scope));
        return microservice_api::OperationContext(token.text(), token.hasClaims(), boost::none);
    }
    catch (const std::exception& e)
    {
        throw microservice_api::MicroserviceApiError(fmt::format("Failed to generate service user token: {}", e.what()),
                                                     false);
    }
}

std::unique_ptr<microservice_api::IOperationContextFactory>
createMicroserviceOperationContextFactory(const std::string& section, utils::ConfigurationManager* configuration,
                                          std::shared_ptr<web::TokenProvider> tokenProvider, IReporting* reporting,
                                          const std::string& scope, utils::CredentialsStore* credentials)
{
    if (!configuration->getBool(section, "Enabled", false))
        return nullptr;
    // The section argument decides only Enabled; the account lookup takes no section.
    const auto account = microservice::readServiceAccount(*configuration, credentials, *reporting);
    if (account.userName.empty() || account.password.empty())
        throw microservice_api::MicroserviceApiError("Missing user or password for microservice service account",
                                                     false);
    if (!tokenProvider)
        throw microservice_api::MicroserviceApiError("No identity server token provider", false);
    // The generator is built on the provider itself, so this must come before the shared pointer
    // is moved into the factory, which then keeps it alive.
    auto generator = std::make_unique<web::IdentityServerTokenGenerator>(*tokenProvider);
    return std::make_unique<MicroserviceOperationContextFactory>(
        utils::encodeBase64(fmt::format("{}:{}", account.userName, account.password)), scope, std::move(generator),
        std::move(tokenProvider));
}

}  // namespace web
