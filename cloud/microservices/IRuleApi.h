#pragma once

#include <memory>

namespace rule_management::v1beta
{
class GetRulesetCurrentStateResponse;
}  // namespace rule_management::v1beta

class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice_api
{

class OperationContext;
struct MicroserviceChannel;

// The cloud rule-management service: the complete current ruleset in one call.
class IRuleApi
{
public:
    virtual ~IRuleApi() = default;
    // Throws RuleManagementApiError.
    virtual rule_management::v1beta::GetRulesetCurrentStateResponse
    getRulesetCurrentState(const OperationContext& context) = 0;
};

// The working client when NimbraMicroservices.Enabled, else one that answers an empty ruleset and sends
// nothing. Throws MicroserviceApiError when the service is enabled without a channel.
std::unique_ptr<IRuleApi> createRuleApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                                        const MicroserviceChannel* channel);

}  // namespace microservice_api
