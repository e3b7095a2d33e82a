#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/autoexclusion/AutoExclusionDataProvider.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace da
{
class IAutoExclusionsData;
struct Exclusion;
}  // namespace da

namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace rules
{

class FloodPreventionHandler;

// The operation keys of the strategy map: a rule about WMI queries only, DLL loads only or process
// opening only; every other rule uses the general key.
constexpr std::uint8_t kAutoExclusionWmiQueryKey = 27;
constexpr std::uint8_t kAutoExclusionLoadDllKey = 13;
constexpr std::uint8_t kAutoExclusionOpenProcessKey = 28;
constexpr std::uint8_t kAutoExclusionGeneralKey = 50;

// The strategy-map key of a rule from its body.
std::uint8_t autoExclusionOperationKey(const std::string& ruleXml);

// Turns the recent alarms of one rule into an exclusion naming exactly the values that cause most of
// them, or binds the rule to an existing automatic exclusion with the same definition.
class AutoExclusionCreator
{
public:
    using AnalysisStrategy = rules::AnalysisStrategy;
    using DataProvider = AutoExclusionDataProvider;
    using StrategyMap = std::unordered_map<std::uint8_t, AnalysisStrategyList>;

    AutoExclusionCreator(IReporting& reporting, FloodPreventionHandler& floodPrevention,
                         da::NotificationHandler& notifications,
                         control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                         da::IAutoExclusionsData& dataAccess, std::int32_t rootGroupId);

    void setAnalysisInfo(bool analysisInfo) { m_analysisInfo = analysisInfo; }

    // True when an exclusion was created, or an existing one widened or attached to the rule. Database
    // exceptions pass to the caller.
    bool generateAutoExclusionForRule(std::int32_t ruleId, DataProvider& provider, const StrategyMap& strategies,
                                      int* createdCount = nullptr);

    const AnalysisStrategy* selectStrategy(const AnalysisStrategyList& strategies,
                                           const std::vector<da::AlarmExclusionProperties>& records) const;
    static bool isStrategyAcceptable(const AnalysisStrategy& strategy);
    std::vector<int> exclusionTargets(const AnalysisStrategy& strategy) const;

private:
    bool storeExclusion(DataProvider& provider, std::int64_t latestAlarmId, da::Exclusion& record,
                        const std::vector<int>& targets, int* createdCount);

    IReporting& m_reporting;
    FloodPreventionHandler& m_floodPrevention;
    da::NotificationHandler& m_notifications;
    control_channel::IRulesEvaluationDataChangeHandler& m_rulesDataChange;
    da::IAutoExclusionsData& m_dataAccess;
    bool m_analysisInfo = false;
    std::int32_t m_rootGroupId;
};

}  // namespace rules
