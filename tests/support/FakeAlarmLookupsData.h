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
    bool getAlarmRemediationInfo(std::int32_t, da::RemediationInfo*, std::string*) override
    {
        return script.call<bool>("getAlarmRemediationInfo");
    }
    bool getAlarmByUuid(std::int32_t*, const boost::uuids::uuid&) override
    {
        return script.call<bool>("getAlarmByUuid");
    }
    std::vector<utils::TimePoint> getAlarmsTriggerTimeByUuids(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<utils::TimePoint>>("getAlarmsTriggerTimeByUuids");
    }
    bool getAlarmsCountForGivenPeriod(utils::TimePoint, utils::TimePoint, const std::vector<std::int32_t>&,
                                      std::vector<std::pair<std::int32_t, std::int64_t>>*) override
    {
        return script.call<bool>("getAlarmsCountForGivenPeriod");
    }
    bool getAlarmUuidsByIds(const std::vector<std::int32_t>&, std::vector<boost::uuids::uuid>*) override
    {
        return script.call<bool>("getAlarmUuidsByIds");
    }
    bool updateAlarmWithPriority(const std::vector<std::int64_t>&, std::int32_t, const da::AuditActor*) override
    {
        return script.call<bool>("updateAlarmWithPriority");
    }
    bool markAlarmsAsGlobal(const std::vector<std::int64_t>&) override
    {
        return script.call<bool>("markAlarmsAsGlobal");
    }
    bool updateAlarmWithResolved(const std::vector<da::AlarmResolutionInfo>&, std::uint64_t*,
                                 const da::AuditActor*) override
    {
        return script.call<bool>("updateAlarmWithResolved");
    }

    FakeDataScript script;
};

}  // namespace vqtest
