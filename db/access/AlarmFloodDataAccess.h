/*
 * Declares the database access for alarm flood prevention. A caller can look up the mute of a kind
 * of detection, get the counts that decide about a new one, and store it; outdated mutes are
 * deleted group by group. The lookups of rules and exclusions are independent of that and only
 * read.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IAlarmFloodData.h"

namespace da
{

// IAlarmFloodData on the calling thread's connection of the shared core.
class AlarmFloodDataAccess : public virtual DataAccessArea, public virtual IAlarmFloodData
{
public:
    using time_point = utils::TimePoint;

    // As DataAccessArea is a virtual base, a class derived from this one has to initialize it
    // itself.
    explicit AlarmFloodDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override;
    std::vector<std::int32_t> getSilentRuleIds() override;
    std::vector<sql_common::RuleIds>
    getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids) override;
    std::vector<std::pair<std::int32_t, std::string>> getEnabledExclusionsBody() override;
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t exclusionId) override;
    // Alarm flood prevention.
    std::optional<utils::TimePoint> getAlarmsMutingDate(const da::AlarmKindInfo& kind) override;
    std::pair<std::optional<utils::TimePoint>, std::optional<utils::TimePoint>>
    getAlarmsMutingDates(const da::AlarmKindInfo& kind, std::int32_t otherGroupId) override;
    // False means that the kind was already muted on that group and not that the call failed;
    // other database errors are not reported through the result.
    bool insertAlarmsMutingDate(const da::AlarmKindInfo& kind, utils::TimePoint mutedUntil) override;
    std::uint64_t deleteAlarmsMutingWithPastDate(std::int32_t groupId, utils::TimePoint now) override;
    std::uint64_t getAlarmsCountForGivenPeriodAndKind(const da::AlarmKindInfo& kind, bool groupLevel,
                                                      utils::TimePoint since) override;
    std::uint64_t getAlarmsCountForGivenPeriodAndRule(std::int32_t ruleId, std::int32_t groupId,
                                                      std::int64_t periodSeconds) override;
    // Gives the same numbers as the two single counts above, in the order of `counts`.
    std::vector<std::uint64_t> getAlarmsFloodCounts(const std::vector<da::AlarmFloodCount>& counts) override;
};

}  // namespace da
