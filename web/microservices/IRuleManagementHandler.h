#pragma once

#include <memory>
#include <string>

#include "web/microservices/ICloudChangeReceiver.h"

class IReporting;

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}  // namespace control_channel

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace microservice_api
{
class IRuleApi;
class IOperationContextFactory;
}  // namespace microservice_api

namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
}  // namespace rules

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace microservice
{

// The receiver of the cloud's rule and exclusion change notifications: the working one when the server takes
// the cloud's changes, else the idle one. notificationCaller is the identity a notification's token must carry.
std::unique_ptr<ICloudChangeReceiver> createRuleManagementHandler(
    IReporting* reporting, utils::ConfigurationManager* configuration, da::IDataAccessFactory* dataAccess,
    control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
    rules::ITargetsForRulesAndExclusionsHandler* targets, microservice_api::IRuleApi* api,
    microservice_api::IOperationContextFactory* contexts, std::string notificationCaller, utils::ITimeSource& time);

}  // namespace microservice
