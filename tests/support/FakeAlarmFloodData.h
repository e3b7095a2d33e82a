#pragma once

#include "db/access/IAlarmFloodData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeAlarmFloodData : public da::IAlarmFloodData
{
public:
    bool getRuleFamilyIdFromRuleId(std::int32_t, std::int32_t*) override
    {
        return script.call<bool>("getRuleFamilyIdFromRuleId");
    }
    bool getSilentRuleIds(std::vector<std::int32_t>*) override { return script.call<bool>("getSilentRuleIds"); }
    bool getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>&, std::vector<sql_common::RuleIds>*) override
    {
        return script.call<bool>("getRuleIdsFamilyIdsByUuids");
    }
    bool getEnabledExclusionsBody(std::vector<std::pair<std::int32_t, std::string>>*) override
    {
        return script.call<bool>("getEnabledExclusionsBody");
    }
    bool getExclusionRuleFamilyIds(std::int32_t, std::vector<std::int32_t>*) override
    {
        return script.call<bool>("getExclusionRuleFamilyIds");
    }
    bool getAlarmsMutingDate(const da::AlarmKindInfo&, utils::TimePoint*) override
    {
        return script.call<bool>("getAlarmsMutingDate");
    }
    bool insertAlarmsMutingDate(const da::AlarmKindInfo&, utils::TimePoint) override
    {
        return script.call<bool>("insertAlarmsMutingDate");
    }
    bool deleteAlarmsMutingWithPastDate(std::int32_t, utils::TimePoint) override
    {
        return script.call<bool>("deleteAlarmsMutingWithPastDate");
    }
    bool getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo&, bool, utils::TimePoint, std::uint64_t*) override
    {
        return script.call<bool>("getAlarmsCountForGivenPeriodAndKind");
    }
    bool getAlarmsCountForGivenPeriodAndRule(std::int32_t, std::int32_t, std::int64_t, std::uint64_t*) override
    {
        return script.call<bool>("getAlarmsCountForGivenPeriodAndRule");
    }

    FakeDataScript script;
};

}  // namespace vqtest
