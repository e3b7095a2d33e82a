/*
 * Turns the flood prevention settings into lists of strategies, one list per strategy key, and
 * runs them over the alarms of a flooding rule. The constructor prepares the lists once;
 * createExclusionForRule then hands them to m_creator together with a property provider built for
 * that call. The handler's settings are read at both stages, so the handler has to outlive this
 * object.
 */
#include "rules/alarms/FloodPreventionExclusionCreator.h"

#include <string>

#include "common/reporting/IReporting.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/alarms/PropertiesProvider.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"

namespace rules
{
namespace
{

// One row of the constructor's table. `configured` refers to the list inside the handler's
// settings instead of copying it, while `defaults` is owned by the row.
struct FloodStrategyKind
{
    std::uint8_t key;
    const std::vector<std::string>& configured;
    std::vector<std::string> defaults;
};

}  // namespace

FloodPreventionExclusionCreator::FloodPreventionExclusionCreator(
    IReporting& reporting, FloodPreventionHandler& handler, da::NotificationHandler& notifications,
    control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange, ITargetsForRulesAndExclusionsHandler* targets,
    FloodExclusionAreas data, da::IAutoExclusionsData& autoExclusions, std::int32_t groupId)
    : m_handler(handler),
      m_targets(targets),
      m_data(data),
      m_creator(reporting, handler, notifications, rulesDataChange, autoExclusions, groupId)
{
    const FloodPreventionSettings& settings = handler.settings();
    // With the barrier off, m_strategies stays empty and no strategy text is parsed.
    if (!settings.exclusionBarrierEnabled)
        return;
    m_creator.setAnalysisInfo(settings.analysisInfo);
    // The defaults go from the most specific strategy to the widest: with the computer, without it, and
    // without the command line.
    const FloodStrategyKind kinds[] = {
        {kAutoExclusionGeneralKey,
         settings.strategies,
         {"processname,signername,signtype,commandline,computerid", "processname,signername,signtype,commandline",
          "processname,signername,signtype"}},
        {kAutoExclusionWmiQueryKey,
         settings.wmiQueryStrategies,
         {"wmiquery,signername,signtype,commandline,computerid", "wmiquery,signername,signtype,commandline",
          "wmiquery,signername,signtype"}},
        {kAutoExclusionOpenProcessKey,
         settings.openProcessStrategies,
         {"accessright,signername,signtype,commandline,computerid", "accessright,signername,signtype,commandline",
          "accessright,signername,signtype"}},
        {kAutoExclusionLoadDllKey,
         settings.dllLoadStrategies,
         {"processname,signername,signtype,commandline,computerid,module.filename,module.signtype,module.signername",
          "processname,signername,signtype,commandline,module.filename,module.signtype,module.signername",
          "processname,signername,signtype,module.filename,module.signtype,module.signername"}},
    };
    for (const FloodStrategyKind& kind : kinds)
    {
        // The defaults step in only when the configured list yields no strategy at all; the two
        // are never mixed. One usable configured strategy therefore means that none of the three
        // defaults for that key is used.
        AnalysisStrategyList list = createAutoExclusionStrategies(kind.configured, reporting);
        if (list.empty())
            list = createAutoExclusionStrategies(kind.defaults, reporting);
        m_strategies[kind.key] = std::move(list);
    }
}

bool FloodPreventionExclusionCreator::createExclusionForRule(std::int32_t ruleId,
                                                             const std::vector<std::int32_t>& groupIds)
{
    const FloodPreventionSettings& settings = m_handler.settings();
    // A new provider for each call ties the period, the sample limit and the groups to this one
    // rule.
    PropertiesProvider provider(settings.exclusionBarrierPeriodSeconds, settings.sampleLimit, m_data, groupIds,
                                m_targets);
    return m_creator.generateAutoExclusionForRule(ruleId, provider, m_strategies);
}

}  // namespace rules
