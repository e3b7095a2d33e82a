#pragma once

#include <memory>
#include <string>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}  // namespace control_channel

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
}  // namespace utils

namespace microservice
{

// The receiver of the cloud's rule and exclusion change notifications.
class IRuleManagementHandler
{
public:
    virtual ~IRuleManagementHandler() = default;
    // 200 at once; a caller other than the cloud service account starts nothing.
    virtual web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                          const jwt::Token& token) = 0;
    // Downloads the cloud's ruleset and stores its rules and exclusions; true when both were stored.
    virtual bool downloadAndStore() = 0;
};

// The working receiver when NimbraMicroservices.Enabled and Server.EdrDataMigrated, else one that answers 200
// and does nothing. notificationCaller is the identity a notification's token must carry.
std::unique_ptr<IRuleManagementHandler>
createRuleManagementHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                            da::IDataAccessFactory* dataAccess,
                            control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
                            rules::ITargetsForRulesAndExclusionsHandler* targets, microservice_api::IRuleApi* api,
                            microservice_api::IOperationContextFactory* contexts, std::string notificationCaller);

}  // namespace microservice
