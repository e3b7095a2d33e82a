/*
 * Downloads the cloud's current ruleset and brings the local rules and exclusions in line with it.
 * An accepted notification only wakes the inherited worker, which calls downloadAndStore; that
 * saves rules, then exclusions, and then tells the rule engine. Each save upserts what was
 * received and removes what the cloud no longer lists. A false result or an exception in a worker
 * run is logged by the base class.
 */
#include "web/microservices/RuleManagementHandler.h"

#include <utility>
#include <vector>

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRuleApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/ICloudRulesData.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"
#include "rules/cloud/CloudRuleRecords.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "web/microservices/NotificationCaller.h"

namespace microservice
{

// The base class starts its worker before the members below are initialised. That works because
// the worker runs the job only after notify or retryUntilDownloaded, which need a constructed
// handler.
RuleManagementHandler::RuleManagementHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                                             da::DataAreaSupplier<da::ICloudRulesData> cloudRules,
                                             control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
                                             rules::ITargetsForRulesAndExclusionsHandler* targets,
                                             microservice_api::IRuleApi* api,
                                             microservice_api::IOperationContextFactory* contexts,
                                             std::string notificationCaller, utils::ITimeSource& time)
    : NotificationHandler(
          reporting, "Rules and exclusions", [this] { return downloadAndStore(); }, time),
      m_reporting(reporting),
      m_configuration(configuration),
      m_rules(std::move(cloudRules)),
      m_rulesChange(rulesChange),
      m_targets(targets),
      m_api(api),
      m_contexts(contexts),
      m_notificationCaller(std::move(notificationCaller))
{
}

RuleManagementHandler::RuleManagementHandler(IReporting* reporting, utils::ConfigurationManager* configuration,
                                             da::IDataAccessFactory* dataAccess,
                                             control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
                                             rules::ITargetsForRulesAndExclusionsHandler* targets,
                                             microservice_api::IRuleApi* api,
                                             microservice_api::IOperationContextFactory* contexts,
                                             std::string notificationCaller, utils::ITimeSource& time)
    : RuleManagementHandler(reporting, configuration, da::supplyDataArea<da::ICloudRulesData>(*dataAccess), rulesChange,
                            targets, api, contexts, std::move(notificationCaller), time)
{
}

RuleManagementHandler::~RuleManagementHandler()
{
    // Waiting for the base destructor would be too late: this class's members, which the job uses,
    // are destroyed before it runs.
    stop();
}

web::HttpReply RuleManagementHandler::onNotification(const web::HttpRequest&, web::HttpRequestBodyView,
                                                     const jwt::Token& token)
{
    // A refused caller gets the same 200 as an accepted one; the difference shows only in the log.
    if (!isNotificationCaller(token, m_notificationCaller, *m_reporting, "/NOTIFICATIONS/RULES"))
        return web::HttpReply::stockReply(200);
    return notify();
}

bool RuleManagementHandler::downloadAndStore()
{
    const auto dataAccess = m_rules();
    // Context and ruleset are both obtained before any write, so an exception from either leaves
    // the stored data as it was.
    const auto context = m_contexts->createContext();
    const auto ruleset = m_api->getRulesetCurrentState(context);
    da::ICloudRulesData& data = *dataAccess;
    // The order matters: when saveRules returns false, the exclusions are not touched, and neither
    // the reload nor the change signal below happens.
    if (!saveRules(data, ruleset) || !saveExclusions(data, ruleset))
        return false;
    // The targets are reloaded before the change is announced, so the announcement does not go out
    // ahead of them.
    m_targets->reload();
    m_rulesChange->rulesEvaluationDataChanged();
    return true;
}

// Stores rule by rule and tolerates single failures; the result tells whether the set as a whole
// counts as stored.
bool RuleManagementHandler::saveRules(da::ICloudRulesData& data,
                                      const rule_management::v1beta::GetRulesetCurrentStateResponse& ruleset)
{
    // Every rule is converted before the first write: a malformed ruleset changes nothing.
    std::vector<da::Rule> rules;
    rules.reserve(ruleset.rules_size());
    for (const auto& [key, rule] : ruleset.rules())
        rules.push_back(rulez::toRuleRecord(rule));

    std::vector<boost::uuids::uuid> received;
    std::size_t saved = 0;
    for (const auto& rule : rules)
    {
        // Recorded before the store is tried, so a rule that fails to store is still on the list
        // and escapes the removal below. The list holds the second of the cloud ids, while the log
        // lines show the first.
        received.push_back(rule.cloudIds->second);
        if (data.insertOrUpdateNimbraRule(rule))
        {
            ++saved;
            m_reporting->debug("Rule {} saved in database.", utils::toUuidString(rule.cloudIds->first));
        }
        else
            m_reporting->info("Rule with UUID {} could not be saved in DB", utils::toUuidString(rule.cloudIds->first));
    }
    // The flag is inverted: actions_enabled false turns detect-only mode on. It is set however
    // many rules were stored.
    m_configuration->setValue("Server.DetectOnlyMode", !ruleset.actions_enabled());
    // Only what the cloud no longer lists goes: a rule whose store failed keeps its previous copy.
    data.removeNotPresentNimbraRules(received);
    m_reporting->info("Successfully saved {}/{} of received rules", saved, rules.size());
    // Partial success counts: 3 of 5 saved gives true, 0 of 5 gives false, and an empty ruleset
    // gives true because there was nothing to store.
    return saved > 0 || rules.empty();
}

// Follows the same steps as saveRules, but an exclusion has a single UUID, used for both the log
// and the removal list.
bool RuleManagementHandler::saveExclusions(da::ICloudRulesData& data,
                                           const rule_management::v1beta::GetRulesetCurrentStateResponse& ruleset)
{
    // All exclusions are converted before the first of them is written, so a conversion that
    // throws leaves the stored exclusions alone.
    std::vector<da::Exclusion> exclusions;
    exclusions.reserve(ruleset.exclusions_size());
    for (const auto& [key, exclusion] : ruleset.exclusions())
        exclusions.push_back(rulez::toExclusionRecord(exclusion));

    std::vector<boost::uuids::uuid> received;
    std::size_t saved = 0;
    for (const auto& exclusion : exclusions)
    {
        const std::string uuid = utils::toUuidString(*exclusion.exclusionUuid);
        // Listed whether or not the store succeeds, so a failed update keeps the earlier copy.
        received.push_back(*exclusion.exclusionUuid);
        if (data.insertOrUpdateNimbraExclusion(exclusion))
        {
            ++saved;
            m_reporting->debug("Exclusion {} saved in database.", uuid);
        }
        else
            m_reporting->info("Exclusion with UUID {} could not be saved in DB", uuid);
    }
    data.removeNotPresentNimbraExclusions(received);
    m_reporting->info("Successfully saved {}/{} of received exclusions", saved, exclusions.size());
    // False only when exclusions were received and none could be stored.
    return saved > 0 || exclusions.empty();
}

// The choice is made once, at creation; a later change of the settings does not swap the receiver.
// The configuration must not be null, as it is read in either case.
std::unique_ptr<ICloudChangeReceiver> createRuleManagementHandler(
    IReporting* reporting, utils::ConfigurationManager* configuration, da::IDataAccessFactory* dataAccess,
    control_channel::IRulesEvaluationDataChangeHandler* rulesChange,
    rules::ITargetsForRulesAndExclusionsHandler* targets, microservice_api::IRuleApi* api,
    microservice_api::IOperationContextFactory* contexts, std::string notificationCaller, utils::ITimeSource& time)
{
    if (takesCloudChanges(*configuration))
        return std::make_unique<RuleManagementHandler>(reporting, configuration, dataAccess, rulesChange, targets, api,
                                                       contexts, std::move(notificationCaller), time);
    return makeIdleCloudChangeReceiver();
}

}  // namespace microservice
