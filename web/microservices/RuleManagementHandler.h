/*
 * Declares the working receiver for rule and exclusion changes. It joins the receiver interface,
 * through which callers reach it, to the worker that runs its downloads in the background. The
 * collaborators held by raw pointer are not owned and must outlive the handler, since a run may
 * use them until the destructor has stopped the worker.
 */
#pragma once

#include <string>

#include "db/access/DataAreaSupplier.h"

#include "web/microservices/IRuleManagementHandler.h"
#include "web/microservices/NotificationHandler.h"

namespace da
{
class ICloudRulesData;
}  // namespace da

namespace rule_management::v1beta
{
class GetRulesetCurrentStateResponse;
}  // namespace rule_management::v1beta

namespace microservice
{

class RuleManagementHandler final : public ICloudChangeReceiver, public NotificationHandler
{
public:
    // The received rules and exclusions are stored through one object of the supplier per download.
    RuleManagementHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                          da::DataAreaSupplier<da::ICloudRulesData> cloudRules,
                          control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
                          rules::ITargetsForRulesAndExclusionsHandler* targets, microservice_api::IRuleApi* api,
                          microservice_api::IOperationContextFactory* contexts, std::string notificationCaller,
                          utils::ITimeSource& time);
    // The factory's objects; the factory outlives the handler.
    RuleManagementHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                          da::IDataAccessFactory* dataAccess,
                          control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
                          rules::ITargetsForRulesAndExclusionsHandler* targets, microservice_api::IRuleApi* api,
                          microservice_api::IOperationContextFactory* contexts, std::string notificationCaller,
                          utils::ITimeSource& time);
    ~RuleManagementHandler() override;

    // Looks only at the token; the request and the body are ignored, because each run fetches the
    // whole current ruleset.
    web::HttpReply onNotification(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                  const jwt::Token& token) override;
    // This is also the worker's job. A direct caller gets the exceptions that the worker would
    // catch and log.
    bool downloadAndStore() override;
    // Both bases declare this name, so the interface's virtual is forwarded explicitly to the
    // worker's version.
    void retryUntilDownloaded() override { NotificationHandler::retryUntilDownloaded(); }

private:
    // Also sets the detect-only mode from the ruleset.
    bool saveRules(da::ICloudRulesData& data, const rule_management::v1beta::GetRulesetCurrentStateResponse& ruleset);
    bool saveExclusions(da::ICloudRulesData& data,
                        const rule_management::v1beta::GetRulesetCurrentStateResponse& ruleset);

    IReporting* m_reporting;
    utils::ConfigurationManager* m_configuration;
    // Called once at the start of each download; the object it returns serves both saves.
    da::DataAreaSupplier<da::ICloudRulesData> m_rules;
    control_channel::IRulesEvaluationDataChangeHandler* m_rulesChange;
    rules::ITargetsForRulesAndExclusionsHandler* m_targets;
    microservice_api::IRuleApi* m_api;
    microservice_api::IOperationContextFactory* m_contexts;
    std::string m_notificationCaller;
};

}  // namespace microservice
