#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rules/matchers/MatchRecords.h"

namespace vqr
{

// The stored matches of sequence and threshold rules and what the matchers keep between passes. An
// object is made for one pass and works on the calling thread's database connection; operations that
// answer bool report whether their row was there, and database failures throw dbc::SQLException.
class IMatchesStore
{
public:
    virtual ~IMatchesStore() = default;

    // The pending hits and step events, grouped by key. False when the reading failed part way; what was
    // read stays in the map.
    virtual bool getThresholdHits(threshold::ThresholdHitMap& hits) = 0;
    virtual bool getSequenceSteps(sequence::SequenceStepMap& steps) = 0;

    virtual bool getThresholdEvalStates(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                        threshold::EvaluationStates& states) = 0;
    virtual void updateThresholdEvalState(std::int32_t ruleId, std::int32_t incidentId, const AggregationHash& hash,
                                          std::int32_t computerId, const threshold::EvaluationRange& range) = 0;
    // Whether the alarm is stored (an alarm that is gone cannot join an incident).
    virtual bool getAlarmInfoForIncident(std::int32_t alarmId) = 0;

    virtual bool increaseRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId) = 0;
    virtual bool getRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                   std::int32_t& count) = 0;
    virtual void clearRuleMatchCount(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId) = 0;

    virtual void storeAlarmForRule(std::int32_t ruleId, std::int32_t alarmId, std::int32_t computerId,
                                   const AggregationHash& hash) = 0;
    virtual void getStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash, std::int32_t computerId,
                                        std::vector<std::int32_t>& alarmIds) = 0;
    virtual void deleteStoredAlarmsForRule(std::int32_t ruleId, const AggregationHash& hash,
                                           std::int32_t computerId) = 0;

    virtual void clearMatch(std::int64_t matchId) = 0;
    virtual void setMaxProcessedId(const std::set<std::int32_t>& ruleIds, std::int64_t matchId) = 0;

    virtual bool getRuleActions(std::int32_t ruleId, std::uint32_t& actions) = 0;
    virtual bool getRuleName(std::int32_t ruleId, std::string& name) = 0;
};

class IMatchesStoreFactory
{
public:
    virtual ~IMatchesStoreFactory() = default;
    virtual std::unique_ptr<IMatchesStore> create() = 0;
};

}  // namespace vqr
