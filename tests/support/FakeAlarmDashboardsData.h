/*
 * Stands in for the alarm dashboard queries in tests, with no database behind it. The overrides
 * ignore their arguments and hand the script only their own name and return type, so an answer is
 * chosen by operation and not by which alarm or filter was asked for. The name is a plain string
 * the compiler does not check against the method, so a rename has to change both.
 */
#pragma once

#include "db/access/IAlarmDashboardsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one).
class FakeAlarmDashboardsData : public da::IAlarmDashboardsData
{
public:
    std::vector<da::DailyObjects> getAlarmsTimeline(const std::map<std::string, std::string>&,
                                                    da::AlarmTimelineType) override
    {
        return script.call<std::vector<da::DailyObjects>>("getAlarmsTimeline");
    }
    std::vector<da::ResolvedUnresolvedAlarms>
    getResolvedUnresolvedAlarms(const std::string&, const std::vector<std::shared_ptr<groups::INode>>&) override
    {
        return script.call<std::vector<da::ResolvedUnresolvedAlarms>>("getResolvedUnresolvedAlarms");
    }
    std::optional<da::AlarmGroupAndProcess> getGroupAndProcessForAlarm(std::int32_t) override
    {
        return script.call<std::optional<da::AlarmGroupAndProcess>>("getGroupAndProcessForAlarm");
    }
    std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>
    getAlarmsMaliciousTarget(const std::vector<std::int32_t>&) override
    {
        return script.call<std::unordered_map<std::int32_t, da::AlarmMaliciousTarget>>("getAlarmsMaliciousTarget");
    }
    // Without a scripted answer this is an empty optional, which differs from a scripted false:
    // that one holds a value.
    std::optional<bool> isAlarmPrimary(std::int32_t) override
    {
        return script.call<std::optional<bool>>("isAlarmPrimary");
    }
    std::optional<std::string> getAlarmParentProcessCommandLine(std::int32_t) override
    {
        return script.call<std::optional<std::string>>("getAlarmParentProcessCommandLine");
    }

    // Public so that a test can reach it directly; the overrides keep no other state.
    FakeDataScript script;
};

}  // namespace vqtest
