/*
 * Stands in for the rule, exclusion, muting and alarm count queries behind alarm flood handling,
 * without a database. The overrides drop their arguments and go straight to the one shared script
 * under their own names, so no operation affects what another returns. A test that needs a
 * consistent picture, such as a muting date and the counts that go with it, has to script each
 * operation involved.
 */
#pragma once

#include "db/access/IAlarmFloodData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one).
class FakeAlarmFloodData : public da::IAlarmFloodData
{
public:
    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getRuleFamilyIdFromRuleId");
    }
    std::vector<std::int32_t> getSilentRuleIds() override
    {
        return script.call<std::vector<std::int32_t>>("getSilentRuleIds");
    }
    std::vector<sql_common::RuleIds> getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<sql_common::RuleIds>>("getRuleIdsFamilyIdsByUuids");
    }
    std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() override
    {
        return script.call<std::vector<std::pair<std::int32_t, std::string>>>("getEnabledExclusionsBody");
    }
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t) override
    {
        return script.call<std::vector<std::int32_t>>("getExclusionRuleFamilyIds");
    }
    std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo&) override
    {
        return script.call<std::optional<utils::TimePoint>>("getAlarmsMutingDate");
    }
    // Scripted apart from getAlarmsMutingDate, whose name differs by one letter. Unscripted, it
    // gives a pair of two empty optionals.
    std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo&, std::int32_t) override
    {
        return script.call<std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>>(
            "getAlarmsMutingDates");
    }
    // The date is not kept: a later getAlarmsMutingDate still returns its own scripted answer.
    // Unscripted, the result is false.
    bool insertAlarmsMutingDate(const da::AlarmKindInfo&, utils::TimePoint) override
    {
        return script.call<bool>("insertAlarmsMutingDate");
    }
    std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t, utils::TimePoint) override
    {
        return script.call<std::uint64_t>("deleteAlarmsMutingWithPastDate");
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo&, bool, utils::TimePoint) override
    {
        return script.call<std::uint64_t>("getAlarmsCountForGivenPeriodAndKind");
    }
    std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t, std::int32_t, std::int64_t) override
    {
        return script.call<std::uint64_t>("getAlarmsCountForGivenPeriodAndRule");
    }
    // The result is not sized to the request: asked about three entries with no answer scripted,
    // it returns an empty vector, not three zeros.
    std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>&) override
    {
        return script.call<std::vector<std::uint64_t>>("getAlarmsFloodCounts");
    }

    FakeDataScript script;
};

}  // namespace vqtest
