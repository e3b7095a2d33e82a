// The rule actions' hash blocking through the cloud remediation client: each block goes as the service account
// with the computer as tenant and the rule's cloud identity, and client failures reach the rule actions as
// remediation errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "blocked_entities/executables/v1/remediation_service.pb.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRemediationApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "common/utils/UuidText.h"
#include "web/microservices/CloudRemediation.h"

namespace
{

// What one block request carried, copied out so that it can be checked after the call. Of the
// context only the request id is kept, which is enough to tell two contexts apart.
struct Remediated
{
    std::string requestId;
    boost::uuids::uuid tenant;
    microservice_api::RuleCloudIdentity rule;
    bool clean;
};

class RecordingRemediations final : public microservice_api::IRemediationApi
{
public:
    blocked_entities::executables::v1::RemediateResponse
    remediate(const microservice_api::OperationContext& context, const utils::UniqueModuleIdentifier&,
              const boost::uuids::uuid& tenant, const microservice_api::RuleCloudIdentity& rule, bool clean) override
    {
        // The failure comes before the recording, so calls holds only the requests that were
        // accepted.
        if (failing)
            throw microservice_api::RemediationApiError("refused", false);
        calls.push_back({context.requestId(), tenant, rule, clean});
        return {};
    }
    std::vector<Remediated> calls;
    bool failing = false;
};

class RemediationContexts final : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"t.e.st", true}; }
};

TEST(CloudHashBlocking, BlocksGoAsTheServiceAccountAndFailuresAreRemediationErrors)
{
    // Shared with the client, so the test can read the recorded calls and switch failing on while
    // the client is in use.
    auto api = std::make_shared<RecordingRemediations>();
    microservice::CloudRemediation remediation(api, std::make_shared<RemediationContexts>());
    // Computer, definition and rule have different uuids, so a mix-up between them would show in
    // the checks below.
    const auto computer = utils::parseUuid("c0000000-0000-4000-8000-000000000001");
    const events::CloudRuleIdentity rule{utils::parseUuid("d0000000-0000-4000-8000-000000000001"),
                                         utils::parseUuid("e0000000-0000-4000-8000-000000000001")};

    remediation.blockHashes(utils::UniqueModuleIdentifier(), computer, rule, true);
    remediation.blockHashes(utils::UniqueModuleIdentifier(), computer, rule, false);
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(api->calls.size(), 2u);
    EXPECT_EQ(api->calls[0].tenant, computer);
    EXPECT_EQ(api->calls[0].rule.definitionUuid, rule.ruleDefinitionUuid);
    EXPECT_EQ(api->calls[0].rule.uuid, rule.ruleUuid);
    EXPECT_TRUE(api->calls[0].clean);
    EXPECT_FALSE(api->calls[1].clean);
    // Different ids show that a new context is created for each block instead of one being reused.
    EXPECT_NE(api->calls[0].requestId, api->calls[1].requestId);

    api->failing = true;
    try
    {
        remediation.blockHashes(utils::UniqueModuleIdentifier(), computer, rule, true);
        ADD_FAILURE() << "no error";
    }
    catch (const rules::CloudRemediationError& e)
    {
        // The client's own exception type must not get through: its text is kept behind the prefix
        // RemediationApi, and the type becomes the one the rule actions catch.
        EXPECT_EQ(std::string(e.what()), "RemediationApi: refused");
    }

    // Building the client without a context factory is allowed; the error comes only when a block
    // is requested, and as the same type as other failures.
    microservice::CloudRemediation withoutAccount(api, nullptr);
    EXPECT_THROW(withoutAccount.blockHashes(utils::UniqueModuleIdentifier(), computer, rule, true),
                 rules::CloudRemediationError);
}

}  // namespace
