#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "db/access/AlarmKindInfo.h"
#include "db/access/RulesContentRecords.h"

namespace da
{

// The alarm flood prevention. The calling rules are those of IDataAccess.
class IAlarmFloodData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IAlarmFloodData() = default;

    // Alarm flood prevention.
    // The family of a rule version: sets *ruleFamilyId and answers true when the rule has one; leaves it
    // unchanged and answers false otherwise.
    virtual bool getRuleFamilyIdFromRuleId(std::int32_t ruleId, std::int32_t* ruleFamilyId) = 0;
    // Appends the ids of the rules flagged silent.
    virtual bool getSilentRuleIds(std::vector<std::int32_t>* ruleIds) = 0;
    // Appends {rule id, family id} of the rule versions with those UUIDs; true when the list is not
    // empty afterwards.
    virtual bool getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids,
                                            std::vector<sql_common::RuleIds>* ruleIds) = 0;
    // Appends {exclusion id, XML body} of every enabled exclusion.
    virtual bool getEnabledExclusionsBody(std::vector<std::pair<std::int32_t, std::string>>* bodies) = 0;
    // Appends the rule families the exclusion is bound to.
    virtual bool getExclusionRuleFamilyIds(std::int32_t exclusionId, std::vector<std::int32_t>* ruleFamilyIds) = 0;

    // Alarm flood prevention.
    // The stored end of a mute of this kind; false, and the output untouched, when none is stored.
    virtual bool getAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint* mutedUntil) = 0;
    // True when a row was written; a mute of this kind that is already stored answers false.
    virtual bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) = 0;
    // Removes the scope's mutes that ended before `now`; true when at least one was removed.
    virtual bool deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) = 0;
    // The alarms of this kind raised since `since`: on the key's scope when `groupLevel`, else on all.
    virtual bool getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                     utils::TimePoint since, std::uint64_t* count) = 0;
    // The rule's alarms on the computer within the last `periodSeconds`.
    virtual bool getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                     std::int64_t periodSeconds, std::uint64_t* count) = 0;
};

}  // namespace da
