#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "db/access/DataAreaSupplier.h"
#include "db/access/ReevaluatedRuleInfo.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "tasks/background/ResolveExclusionsServices.h"
#include "tasks/background/UsersTask.h"

namespace da
{
class IAlarmDashboardsData;
class IAlarmLookupsData;
class IBackgroundTasksData;
class IStoredRulesData;
}  // namespace da

namespace tasks
{

// Resolves the open detections that an exclusion, attached after they were raised, would have prevented.
// The detections of the exclusion's rules on its targets are cached in the database per rule; each step
// re-evaluates one rule's detections over their stored events with only this exclusion attached and
// resolves those the rule no longer raises. A resumed task goes on with the rule it was at.
class ResolveExclusionsTask : public UsersTask
{
public:
    class Consumer;

    // The stored task and its detections cache, the rules, an alarm's process and the alarms' resolution,
    // of one object per step.
    using Data = da::DataAreasSupplier<da::IBackgroundTasksData, da::IStoredRulesData, da::IAlarmDashboardsData,
                                       da::IAlarmLookupsData>;

    ResolveExclusionsTask(int id, bool restart, Data data, IReporting& reporting,
                          const utils::ConfigurationManager& configuration, ResolveExclusionsServices services);
    ~ResolveExclusionsTask() override;

    // Why a detection was resolved, as the alarm store keeps it.
    static constexpr std::int32_t kReasonExcluded = 2;
    static constexpr std::int32_t kReasonNotRaised = 3;
    static constexpr std::int32_t kReasonNoEvents = 6;

protected:
    void initialize(da::BackgroundTaskInfo* info, bool restart) override;
    bool runLoopBody() override;
    void finish(utils::Ticks elapsed) override;

private:
    using Cache = std::map<std::int32_t, da::ReevaluatedRuleInfo>;
    using Areas = std::tuple<std::shared_ptr<da::IBackgroundTasksData>, std::shared_ptr<da::IStoredRulesData>,
                             std::shared_ptr<da::IAlarmDashboardsData>, std::shared_ptr<da::IAlarmLookupsData>>;

    void collectDetections(const Areas& areas);
    void markCompleted(da::IBackgroundTasksData& data);
    void resolveStep(const Areas& areas, const Cache::const_iterator& entry);
    void storeProgress(da::IBackgroundTasksData& data);

    Data m_data;
    ResolveExclusionsServices m_services;
    da::ResolveExclusionsTaskInfo m_record;
    Cache m_cache;
    Cache::const_iterator m_current;
};

}  // namespace tasks
