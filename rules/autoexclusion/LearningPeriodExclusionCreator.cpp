/*
 * Processes a finished learning period once: it reads the period from configuration rows, counts
 * the alarms per rule, and has exclusions generated for each rule that is not forbidden. The work
 * is normally started by the listener when a database purge completes, or directly through run.
 * Closing the period comes last, by moving its end before its start, so a database error that
 * reaches run leaves the rows as they were and a later purge repeats the work. The data areas are
 * fetched anew for each run and shared by all its steps.
 */
#include "rules/autoexclusion/LearningPeriodExclusionCreator.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/TimestampText.h"
#include "db/SQLException.h"
#include "db/access/IAlarmExclusionPropertiesData.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/IConfigurationData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/groups/IGroupsRoot.h"
#include "db/groups/INode.h"
#include "db/manager/DbPurgeListener.h"
#include "db/statements/RetrySqlCall.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/autoexclusion/LearningModeDataProvider.h"
#include "rules/autoexclusion/LearningModeRows.h"

namespace rules
{
namespace
{

constexpr const char* kLearningStrategiesSection = "AutoexclusionStrategiesLM";
constexpr const char* kLearningTimeFormat = "{:%Y-%m-%d %H:%M:%S}";

// One family of strategy settings: where its settings are found, the key its strategies are stored
// under, and what applies when none is usable.
struct StrategyKind
{
    // Stands before the number in the setting's name: "wmiquery_" gives "wmiquery_1", "wmiquery_2"
    // and so on, and the empty prefix gives plain "1", "2".
    const char* prefix;
    std::uint8_t key;
    std::vector<std::string> defaults;
    const char* defaultLine;
};

// A missing row gives no time, which run treats as no learning period.
std::optional<utils::TimePoint> readTime(da::IConfigurationData& data, const char* key)
{
    const std::optional<std::string> text = data.getConfigValue(key);
    if (!text)
        return std::nullopt;
    return utils::parseSqlDateTime(*text);
}

// Used for log lines; closePeriod formats the stored end itself, with the last flag false instead
// of true.
std::string localTime(utils::TimePoint time)
{
    return utils::formatTimestamp(time, kLearningTimeFormat, false, true);
}

// Auto-enable is on unless the row starts with a number equal to zero. A missing or empty row,
// "yes" or a number too large for long long all give true; "0" gives false, and so does "0x",
// because parsing stops at the first character that is not a digit.
bool readAutoEnable(da::IConfigurationData& data)
{
    const std::optional<std::string> stored = data.getConfigValue(kLearningModeAutoEnableExclusions);
    if (!stored)
        return true;
    const std::string& text = *stored;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || text.empty())
        return true;
    return value != 0;
}

// Uses the steady clock, so a change of the system time during a run does not distort the
// durations in the log.
long long millisecondsSince(const utils::ITimeSource& time, std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.steadyNow() - start).count();
}

}  // namespace

// Holds shared ownership of the areas for the length of one run; the provider made in
// createExclusions keeps plain references to three of them.
struct LearningPeriodExclusionCreator::RunAreas
{
    std::shared_ptr<da::IConfigurationData> configuration;
    std::shared_ptr<da::IAutoExclusionsData> autoExclusions;
    std::shared_ptr<da::IAlarmLookupsData> alarmCounts;
    std::shared_ptr<da::IAlarmExclusionPropertiesData> alarms;
    std::shared_ptr<da::IRulesEditingData> exclusions;
    std::shared_ptr<da::INotificationsData> ruleLinks;
};

// Keeps a reference to the creator, while purgeListener hands out shared copies of the listener.
// The creator must therefore outlive any purge task that can still call it.
class LearningPeriodExclusionCreator::Listener final : public dbc::DbPurgeListener
{
public:
    Listener(LearningPeriodExclusionCreator& creator, IReporting& reporting)
        : m_creator(creator), m_reporting(reporting)
    {
    }

    void onPurgeStart() override {}

    void onPurgeComplete(std::int32_t) override
    {
        // The purge task's thread goes on with its other listeners whatever happens here.
        try
        {
            // Not forced, so a purge during an open period changes nothing. Database errors are
            // already handled inside run; the handler below is for other exceptions.
            m_creator.run(false);
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(m_reporting, "Learning period processing failed");
        }
    }

private:
    LearningPeriodExclusionCreator& m_creator;
    IReporting& m_reporting;
};

LearningPeriodExclusionCreator::LearningPeriodExclusionCreator(
    IReporting& reporting, const utils::ConfigurationManager& configuration, FloodPreventionHandler& floodPrevention,
    da::NotificationHandler& notifications, control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
    LearningPeriodAreasSupplier data, groups::IGroupsRoot& groups, ITargetsForRulesAndExclusionsHandler* targets,
    utils::ITimeSource& time)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_floodPrevention(floodPrevention),
      m_notifications(notifications),
      m_rulesDataChange(rulesDataChange),
      m_data(std::move(data)),
      m_groups(groups),
      m_targets(targets),
      m_time(time),
      m_listener(std::make_shared<Listener>(*this, reporting))
{
}

// Force skips just the check that the end has passed. The period must still have both times and a
// start before its end, so a closed period is not processed again even when forced.
bool LearningPeriodExclusionCreator::run(bool force)
{
    try
    {
        RunAreas data;
        // The order must match the type list of LearningPeriodAreasSupplier.
        std::tie(data.configuration, data.autoExclusions, data.alarmCounts, data.alarms, data.exclusions,
                 data.ruleLinks) = m_data();
        const std::optional<utils::TimePoint> end = readTime(*data.configuration, kLearningModeEnd);
        if (!end)
            return false;
        // An end equal to the current time still counts as open.
        if (!force && *end >= m_time.now())
            return false;
        const std::optional<utils::TimePoint> start = readTime(*data.configuration, kLearningModeStart);
        // This is the state closePeriod leaves behind, so every later run stops here.
        if (!start || *start >= *end)
            return false;
        m_reporting.debug("Auto exclusions for learning period started at {}", localTime(*start));

        const std::vector<std::int32_t> groupIds = data.autoExclusions->getLearningModeComputers();
        m_reporting.debug("Learning period is from {} to {} for {} group ids", localTime(*start), localTime(*end),
                          groupIds.empty() ? std::string("all") : fmt::format("{}", fmt::join(groupIds, ", ")));

        const std::vector<std::pair<std::int32_t, std::int64_t>> counts =
            data.alarmCounts->getAlarmsCountForGivenPeriod(*start, *end, groupIds);
        // A period without alarms is closed as well, with a count of 0; otherwise each later purge
        // would query it again.
        if (counts.empty())
        {
            closePeriod(*data.configuration, *start, 0);
            return false;
        }
        // The 64-bit start value sets the type of the sum; a plain 0 would add up in int. The
        // total serves the log line alone: counts of 100 and 20 give 120 alarms for 2 rules.
        const std::int64_t total =
            std::accumulate(counts.begin(), counts.end(), std::int64_t{0},
                            [](std::int64_t sum, const auto& pair) { return sum + pair.second; });
        m_reporting.debug("Examine {} alarms for {} rules", total, counts.size());
        return createExclusions(data, counts, *start, *end, groupIds);
    }
    catch (const dbc::SQLException& e)
    {
        // The period stays open: the next purge tries again.
        dbc::errorLocalized(m_reporting, e);
        return false;
    }
}

// Runs the rules one after another with one creator, one set of strategies and one provider, so
// settings such as auto-enable are read once and hold for the whole run.
bool LearningPeriodExclusionCreator::createExclusions(const RunAreas& data,
                                                      const std::vector<std::pair<std::int32_t, std::int64_t>>& counts,
                                                      utils::TimePoint start, utils::TimePoint end,
                                                      const std::vector<std::int32_t>& groupIds)
{
    const auto began = m_time.steadyNow();
    const groups::INodePtr root = m_groups.getRoot();
    // 0 is passed when there is no root group.
    const std::int32_t rootGroupId = root ? root->getId() : 0;
    AutoExclusionCreator creator(m_reporting, m_floodPrevention, m_notifications, m_rulesDataChange,
                                 *data.autoExclusions, rootGroupId);
    AutoExclusionCreator::StrategyMap strategies;
    configureStrategies(creator, strategies);
    LearningModeDataProvider provider(
        start, end, m_configuration.getIntAtPath("Server.LearningModeSampleLimit", 100000), groupIds,
        {*data.alarms, *data.exclusions, *data.ruleLinks}, m_targets, readAutoEnable(*data.configuration));

    // The generator receives this counter by pointer, and its final value is stored with the
    // closed period. The return value of the method comes from the separate flag below.
    int created = 0;
    bool any = false;
    for (const auto& [ruleId, count] : counts)
    {
        if (m_floodPrevention.isRuleForbidden(ruleId))
        {
            m_reporting.info("Rule {} forbidden for auto exclusions", ruleId);
            continue;
        }
        const auto ruleBegan = m_time.steadyNow();
        if (creator.generateAutoExclusionForRule(ruleId, provider, strategies, &created))
        {
            m_reporting.info("Auto exclusion has been created for rule {}", ruleId);
            any = true;
        }
        m_reporting.debug("Alarms for rule {} examined in {}ms.", ruleId, millisecondsSince(m_time, ruleBegan));
    }
    m_reporting.debug("Auto exclusions for LM created in {}ms.", millisecondsSince(m_time, began));
    // Must stay after the loop: an exception that leaves the loop skips it, and the period remains
    // open for another attempt.
    closePeriod(*data.configuration, start, created);
    if (any)
        m_reporting.info("Auto exclusions for Learning Mode has been created");
    return any;
}

// Fills the map with one strategy list for each of the three kinds, from numbered settings or else
// from the built-in defaults.
void LearningPeriodExclusionCreator::configureStrategies(AutoExclusionCreator& creator,
                                                         AutoExclusionCreator::StrategyMap& strategies) const
{
    creator.setAnalysisInfo(
        m_configuration.getBoolAtPath(fmt::format("{}.AnalysisInfo", kLearningStrategiesSection), false));
    const std::vector<StrategyKind> kinds{
        {"",
         kAutoExclusionGeneralKey,
         {"filename,signername,signtype,commandline", "filename,signername,signtype"},
         "Default strategies configuration for LM applied"},
        {"wmiquery_",
         kAutoExclusionWmiQueryKey,
         {"wmiquery,signername,signtype,commandline", "wmiquery,signername,signtype"},
         "Default 'WmiQuery' strategies configuration for LM applied"},
        {"dllload_",
         kAutoExclusionLoadDllKey,
         {"filename,signername,signtype,commandline,module.filename,module.signtype,module.signername",
          "filename,signername,signtype,module.filename,module.signtype,module.signername"},
         "Default 'DllLoad' strategies configuration for LM applied"},
    };
    for (const StrategyKind& kind : kinds)
    {
        std::vector<std::string> settings;
        // Numbering starts at 1 and ends at the first gap: with settings 1, 2 and 4 present, 4 is
        // not read.
        for (int number = 1;; ++number)
        {
            std::optional<std::string> setting = m_configuration.findStringAtPath(
                fmt::format("{}.{}{}", kLearningStrategiesSection, kind.prefix, number));
            if (!setting)
                break;
            settings.push_back(std::move(*setting));
        }
        AnalysisStrategyList list = createAutoExclusionStrategies(settings, m_reporting);
        // Defaults replace the list when no setting exists or all of them are invalid. A single
        // valid setting is enough to keep them out.
        if (list.empty())
        {
            list = createAutoExclusionStrategies(kind.defaults, m_reporting);
            m_reporting.debug("{}", kind.defaultLine);
        }
        // The list owns its strategies through unique pointers, so it can be moved but not copied.
        strategies[kind.key] = std::move(list);
    }
}

// Leaves the start row alone and writes an end one day earlier: a start on the 10th at 08:00 gives
// an end on the 9th at 08:00. The check for start before end in run then fails until new times are
// written.
void LearningPeriodExclusionCreator::closePeriod(da::IConfigurationData& data, utils::TimePoint start, int count) const
{
    data.setConfigValue(kLearningModeEnd, utils::formatTimestamp(start - utils::Ticks(utils::kTicksPerDay),
                                                                 kLearningTimeFormat, false, false));
    data.setConfigValue(kLearningModeAutoExclusionsCount, std::to_string(count));
}

}  // namespace rules
