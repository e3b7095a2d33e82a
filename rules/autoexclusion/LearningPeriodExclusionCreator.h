#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "rules/autoexclusion/AutoExclusionCreator.h"
#include "rules/autoexclusion/ILearningPeriodExclusionCreator.h"

class IReporting;
namespace da
{
class NotificationHandler;
}  // namespace da

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IAlarmExclusionPropertiesData;
class IAlarmLookupsData;
class IAutoExclusionsData;
class IConfigurationData;
class INotificationsData;
class IRulesEditingData;
}  // namespace da
namespace groups
{
class IGroupsRoot;
}
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}

namespace rules
{

class FloodPreventionHandler;
class ITargetsForRulesAndExclusionsHandler;

// The data-access areas of one learning period's processing, views of one object: the period's configuration
// rows, the watched groups and the exclusions' own writes, the period's alarm counts, and the alarms, exclusions
// and rule links its exclusions are made through.
using LearningPeriodAreasSupplier =
    da::DataAreasSupplier<da::IConfigurationData, da::IAutoExclusionsData, da::IAlarmLookupsData,
                          da::IAlarmExclusionPropertiesData, da::IRulesEditingData, da::INotificationsData>;

// The learning period lives in configuration rows of the database: open while start < end. The first
// purge that completes after the end processes it, then moves the end to a day before the start so
// that it is not processed again.
class LearningPeriodExclusionCreator final : public ILearningPeriodExclusionCreator
{
public:
    // Every pointer is borrowed and must outlive the creator; targets may be null. time decides whether a
    // learning period has ended and times the runs for the log.
    LearningPeriodExclusionCreator(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                   FloodPreventionHandler& floodPrevention, da::NotificationHandler& notifications,
                                   control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                   LearningPeriodAreasSupplier data, groups::IGroupsRoot& groups,
                                   ITargetsForRulesAndExclusionsHandler* targets, utils::ITimeSource& time);

    bool isEnabled() const override { return true; }
    bool run(bool force) override;
    std::shared_ptr<dbc::DbPurgeListener> purgeListener() override { return m_listener; }

private:
    class Listener;
    struct RunAreas;

    bool createExclusions(const RunAreas& data, const std::vector<std::pair<std::int32_t, std::int64_t>>& counts,
                          utils::TimePoint start, utils::TimePoint end, const std::vector<std::int32_t>& groupIds);
    void configureStrategies(AutoExclusionCreator& creator, AutoExclusionCreator::StrategyMap& strategies) const;
    void closePeriod(da::IConfigurationData& data, utils::TimePoint start, int count) const;

    IReporting& m_reporting;
    const utils::ConfigurationManager& m_configuration;
    FloodPreventionHandler& m_floodPrevention;
    da::NotificationHandler& m_notifications;
    control_channel::IRulesEvaluationDataChangeHandler& m_rulesDataChange;
    LearningPeriodAreasSupplier m_data;
    groups::IGroupsRoot& m_groups;
    ITargetsForRulesAndExclusionsHandler* m_targets;
    utils::ITimeSource& m_time;
    std::shared_ptr<dbc::DbPurgeListener> m_listener;
};

}  // namespace rules
