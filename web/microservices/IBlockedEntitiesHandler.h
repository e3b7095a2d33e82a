#pragma once

#include <memory>
#include <string>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace jwt
{
class Token;
}  // namespace jwt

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
}  // namespace utils

namespace microservice
{

// The receiver of the cloud's blocked-hashes change notifications.
class IBlockedEntitiesHandler
{
public:
    virtual ~IBlockedEntitiesHandler() = default;
    // 200 at once; a caller other than the cloud service account starts nothing.
    virtual web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                          const jwt::Token& token) = 0;
    // Downloads the cloud's blocking decisions and stores them; true when what was received was stored.
    virtual bool downloadAndStore() = 0;
};

// The working receiver when NimbraMicroservices.Enabled and Server.EdrDataMigrated, else one that answers
// 200 and does nothing. notificationCaller is the identity a notification's token must carry.
std::unique_ptr<IBlockedEntitiesHandler>
createBlockedEntitiesHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                             da::IDataAccessFactory* dataAccess, microservice_api::IBlockedEntitiesApi* api,
                             microservice_api::IOperationContextFactory* contexts,
                             rules::IRemediationDispatcher* remediations, std::string notificationCaller);

}  // namespace microservice
