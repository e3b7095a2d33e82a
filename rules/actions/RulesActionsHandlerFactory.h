#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "rules/actions/ActionTimerRegistry.h"
#include "rules/actions/ModuleReputationProperties.h"
#include "rules/actions/RulesActionsHandler.h"
#include "rules/actions/SqlRuleActionsStore.h"
#include "rules/actions/UnavailableCloudRemediation.h"

class IReporting;

namespace cloudutils
{
class IModuleInfoCache;
}
namespace events
{
class IEventsConsumer;
}
namespace groups
{
class INode;
}
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace rules
{

class IRemediationDispatcher;

// Builds the rule actions of one computer's upload cycle: the action timers' filter in front of the rules
// actions handler. What the cycles share lives here: the database records of the actions, the reputation
// check and every computer's action timers between cycles.
class RulesActionsHandlerFactory
{
public:
    // The data-access areas of the actions: the store's records, each rule's targets and the action history.
    struct Areas
    {
        RuleActionsStoreAreas store;
        RulesActionsHandler::RuleTargetsSupplier ruleTargets;
        da::DataAreaSupplier<da::IActionHistoryData> actionHistory;
    };

    // time runs the action timers' filter.
    RulesActionsHandlerFactory(IReporting& reporting, const utils::ConfigurationManager& configuration, Areas data,
                               IRemediationDispatcher& dispatcher, cloudutils::IModuleInfoCache* moduleInfo,
                               utils::ITimeSource& time, bool edrDataMigrated,
                               std::shared_ptr<ICloudRemediation> cloudRemediation = nullptr);
    ~RulesActionsHandlerFactory();

    RulesActionsHandlerFactory(const RulesActionsHandlerFactory&) = delete;
    RulesActionsHandlerFactory& operator=(const RulesActionsHandlerFactory&) = delete;

    // The consumer of the cycle's rule results. The events the handler produces itself go to `writer`; it
    // acts only for the rules `actOn` accepts. The computer's action timers come back when it is destroyed.
    std::unique_ptr<events::IEventsConsumer> beginCycle(const std::shared_ptr<groups::INode>& computer,
                                                        events::IEventsConsumer& writer,
                                                        std::function<bool(std::int32_t)> actOn);

    const ActionTimerRegistry& timers() const noexcept { return m_timers; }

private:
    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    RulesActionsHandler::RuleTargetsSupplier m_ruleTargets;
    da::DataAreaSupplier<da::IActionHistoryData> m_actionHistory;
    IRemediationDispatcher& m_dispatcher;
    SqlRuleActionsStore m_store;
    UnavailableCloudRemediation m_cloud;
    // Takes m_cloud's place when given.
    std::shared_ptr<ICloudRemediation> m_cloudRemediation;
    ModuleReputationProperties m_reputation;
    ActionTimerRegistry m_timers;
    utils::ITimeSource& m_time;
    bool m_edrDataMigrated;
};

}  // namespace rules
