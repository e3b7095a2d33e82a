#include "cloud/microservices/IRuleApi.h"

#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "common/config/ConfigurationManager.h"
#include "rule_management/v1beta/ruleset_current_state_service.grpc.pb.h"

namespace microservice_api
{

namespace
{

namespace rm = rule_management::v1beta;

// The service's in-cluster address, which the ingress routes by.
constexpr const char* RuleManagementGrpcHost = "nimbra-rule-management:50051";

class RuleApi final : public IRuleApi, public IMicroserviceApi<rm::RulesetCurrentStateService, RuleManagementApiError>
{
public:
    using IMicroserviceApi::IMicroserviceApi;

    rm::GetRulesetCurrentStateResponse getRulesetCurrentState(const OperationContext& context) override
    {
        // The request carries no fields; what identifies the caller travels in the call metadata
        // taken from context.
        const rm::GetRulesetCurrentStateRequest request;
        rm::GetRulesetCurrentStateResponse response;
        const grpc::Status status = callWithRetry(context, &Stub::GetRulesetCurrentState, request, response);
        // Only statuses that are not retried arrive here, hence retriesExhausted is false.
        if (!status.ok())
            throw RuleManagementApiError(status.error_message(), false);
        return response;
    }
};

class DummyRuleApi final : public IRuleApi
{
public:
    rm::GetRulesetCurrentStateResponse getRulesetCurrentState(const OperationContext&) override { return {}; }
};

}  // namespace

std::unique_ptr<IRuleApi> createRuleApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                                        const MicroserviceChannel* channel)
{
    if (!configuration->getBool("NimbraMicroservices", "Enabled", false))
        return std::make_unique<DummyRuleApi>();
    // Throws here, at creation, so that no client is built around an empty channel.
    channel->ensureInitialized();
    // The client keeps a reference to reporting, which must outlive it.
    auto client = std::make_unique<RuleApi>(
        MicroserviceClientConfig{"RuleManagementMicroservice", "NimbraMicroservices", RuleManagementGrpcHost}, *channel,
        *reporting);
    configuration->addListener(client->listener());
    return client;
}

}  // namespace microservice_api
