#pragma once

#include <memory>
#include <string>

#include "web/microservices/ICloudChangeReceiver.h"

class IReporting;

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace microservice_api
{
class IBlockedEntitiesApi;
class IOperationContextFactory;
}  // namespace microservice_api

namespace rules
{
class IRemediationDispatcher;
}  // namespace rules

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace microservice
{

// The receiver of the cloud's blocked-hashes change notifications: the working one when the server takes the
// cloud's changes, else the idle one. notificationCaller is the identity a notification's token must carry.
std::unique_ptr<ICloudChangeReceiver> createBlockedEntitiesHandler(
    IReporting* reporting, utils::ConfigurationManager* configuration, da::IDataAccessFactory* dataAccess,
    microservice_api::IBlockedEntitiesApi* api, microservice_api::IOperationContextFactory* contexts,
    rules::IRemediationDispatcher* remediations, std::string notificationCaller, utils::ITimeSource& time);

}  // namespace microservice
