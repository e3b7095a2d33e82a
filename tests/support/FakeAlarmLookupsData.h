#pragma once

#include "db/access/IAlarmLookupsData.h"
#include "db/access/RemediationInfo.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmLookupsData : public da::IAlarmLookupsData
{
public:
    std::optional<da::AlarmRemediation> getAlarmRemediationInfo(std::int32_t) override
    {
        return script.call<std::optional<da::AlarmRemediation>>("getAlarmRemediationInfo");
    }
    std::optional<std::int32_t> getAlarmByUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int32_t>>("getAlarmByUuid");
    }
    std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<utils::TimePoint>>("getAlarmsTriggerTimeByUuids");
    }
    std::vector<std::pair<std::int32_t, std::int64_t>>
    getAlarmsCountForGivenPeriod(utils::TimePoint, utils::TimePoint, const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<std::pair<std::int32_t, std::int64_t>>>("getAlarmsCountForGivenPeriod");
    }
    std::vector<boost::uuids::uuid> getAlarmUuidsByIds(const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<boost::uuids::uuid>>("getAlarmUuidsByIds");
    }
    bool updateAlarmWithPriority(const std::vector<std::int64_t>&, std::int32_t, const da::AuditActor*) override
    {
        return script.call<bool>("updateAlarmWithPriority");
    }
    void markAlarmsAsGlobal(const std::vector<std::int64_t>&) override { script.call<void>("markAlarmsAsGlobal"); }
    std::optional<std::uint64_t> updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>&,
                                                         const da::AuditActor*) override
    {
        return script.call<std::optional<std::uint64_t>>("updateAlarmWithResolved");
    }

    FakeDataScript script;
};

}  // namespace vqtest
