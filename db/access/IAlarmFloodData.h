#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AlarmFloodCount.h"
#include "db/access/AlarmKindInfo.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The alarm flood prevention. The calling rules are those of DataAreas.
class IAlarmFloodData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmFloodData() = default;

    // Alarm flood prevention.
    // The family of a rule version; empty when the rule has none (or is not stored).
    virtual std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) = 0;
    // The ids of the rules flagged silent.
    virtual std::vector<std::int32_t> getSilentRuleIds() = 0;
    // {rule id, family id} of the rule versions with those UUIDs; an empty list asks nothing of the database.
    virtual std::vector<sql_common::RuleIds>
    getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids) = 0;
    // {exclusion id, XML body} of every enabled exclusion.
    virtual std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() = 0;
    // The rule families the exclusion is bound to.
    virtual std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t exclusionId) = 0;

    // Alarm flood prevention.
    // The stored end of a mute of this kind; empty when none is stored (or its time has no point in time).
    virtual std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo& kind) = 0;
    // The same for the kind on its own scope and on `otherGroupId`, in one read: {own, other}.
    virtual std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId) = 0;
    // True when this call stored the mute; a mute of this kind that is already stored answers false.
    virtual bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) = 0;
    // Removes the scope's mutes that ended before `now`; how many were removed.
    virtual std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) = 0;
    // The alarms of this kind raised since `since`: on the key's scope when `groupLevel`, else on all.
    virtual std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                              utils::TimePoint since) = 0;
    // The rule's alarms on the computer within the last `periodSeconds`.
    virtual std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                              std::int64_t periodSeconds) = 0;
    // Each count as the two calls above answer it, in the order asked, read together in a few statements.
    virtual std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts) = 0;
};

}  // namespace da
