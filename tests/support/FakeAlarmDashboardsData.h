#pragma once

#include "db/access/IAlarmDashboardsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmDashboardsData : public da::IAlarmDashboardsData
{
public:
    bool getAlarmsTimeline(std::vector<da::DailyObjects>*, const std::map<std::string, std::string>&,
                           da::AlarmTimelineType) override
    {
        return script.call<bool>("getAlarmsTimeline");
    }
    bool getResolvedUnresolvedAlarms(std::vector<da::ResolvedUnresolvedAlarms>*, const std::string&,
                                     const std::vector<std::shared_ptr<groups::INode>>&) override
    {
        return script.call<bool>("getResolvedUnresolvedAlarms");
    }
    bool getGroupAndProcessForAlarm(std::int32_t, std::int32_t*, std::int64_t*) override
    {
        return script.call<bool>("getGroupAndProcessForAlarm");
    }
    bool getAlarmsMaliciousTarget(const std::vector<std::int32_t>&,
                                  std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>*) override
    {
        return script.call<bool>("getAlarmsMaliciousTarget");
    }
    bool isAlarmPrimary(std::int32_t, bool*) override { return script.call<bool>("isAlarmPrimary"); }
    bool getAlarmParentProcessCommandLine(std::int32_t, std::string*) override
    {
        return script.call<bool>("getAlarmParentProcessCommandLine");
    }

    FakeDataScript script;
};

}  // namespace vqtest
