#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/utils/Ticks.h"
#include "rules/extended/Cardinality.h"

namespace vqr
{

// Identifies the aggregation group of a rule's matches (for example one computer); all zero when the
// rule aggregates on nothing.
using AggregationHash = std::array<std::uint8_t, 20>;

// What a threshold match hands to the incident it reports: the rule, its group and the time of the
// first and of the last hit of the window.
struct ThresholdMatchInfo
{
    std::int32_t ruleId = 0;
    AggregationHash hash{};
    std::int64_t firstHitTime = 0;
    std::int64_t lastHitTime = 0;
    std::int32_t computerId = 0;
    std::int64_t interval = 0;  // ticks
};

}  // namespace vqr

namespace vqr::threshold
{

// One group of threshold hits: everything that decides how its hits are counted.
struct ThresholdHitKey
{
    AggregationHash hash{};
    std::int32_t ruleId = 0;
    std::int64_t interval = 0;  // ticks
    std::uint32_t count = 1;
    std::int32_t computerId = 0;
    Cardinality cardinality;

    friend bool operator<(const ThresholdHitKey& left, const ThresholdHitKey& right)
    {
        return std::tie(left.hash, left.ruleId, left.interval, left.count, left.computerId, left.cardinality.values) <
               std::tie(right.hash, right.ruleId, right.interval, right.count, right.computerId,
                        right.cardinality.values);
    }
};

// The alarm of a hit as the cardinality properties read it, each as text: computer name, rule name,
// process id, parent process id, module id, process command line, parent process command line, user
// name and category, in the order of the cardinality properties.
using AlarmPropertyTexts = std::array<std::string, Cardinality::propertyCount>;

struct StoredThresholdHit
{
    std::int64_t id = 0;
    std::int32_t alarmId = 0;
    std::int64_t time = 0;  // ticks
    AlarmPropertyTexts alarm;
};

// Hits in time order; a second hit with the same time and id is not kept.
struct ThresholdHitOrder
{
    bool operator()(const StoredThresholdHit& left, const StoredThresholdHit& right) const noexcept
    {
        return std::tie(left.time, left.id) < std::tie(right.time, right.id);
    }
};

using ThresholdHits = std::pmr::set<StoredThresholdHit, ThresholdHitOrder>;
using ThresholdHitMap = std::pmr::map<ThresholdHitKey, ThresholdHits>;

// The time range an incident already reported for a key covers.
struct EvaluationRange
{
    std::int64_t start = 0;
    std::int64_t end = 0;
};

struct EvaluationState
{
    std::int32_t incidentId = 0;
    std::int64_t interval = 0;  // ticks
    EvaluationRange range;

    // Ordered for lookup by start time; the incident tells apart states that start together.
    struct FoundByStartTime
    {
        bool operator()(const EvaluationState& left, const EvaluationState& right) const noexcept
        {
            return std::tie(left.range.start, left.incidentId) < std::tie(right.range.start, right.incidentId);
        }
    };
};

using EvaluationStates = std::pmr::set<EvaluationState, EvaluationState::FoundByStartTime>;

}  // namespace vqr::threshold

namespace vqr::sequence
{

// One group of sequence step events.
struct SequenceStepKey
{
    AggregationHash hash{};
    std::int32_t ruleId = 0;
    std::int64_t maxSpan = 0;  // ticks
    std::uint32_t targetMatchCount = 1;
    std::int32_t computerId = 0;
    std::int32_t stepCount = 1;

    friend auto operator<=>(const SequenceStepKey&, const SequenceStepKey&) = default;
};

struct StoredStepEvent
{
    std::int32_t step = 0;  // 0-based index of the step in its rule
    std::int64_t time = 0;  // ticks
    std::int32_t alarmId = 0;
    std::int64_t id = 0;
};

// Events in time order, then by step; a second event with the same time and step is not kept.
struct StepEventOrder
{
    bool operator()(const StoredStepEvent& left, const StoredStepEvent& right) const noexcept
    {
        return std::tie(left.time, left.step) < std::tie(right.time, right.step);
    }
};

using StepEvents = std::pmr::set<StoredStepEvent, StepEventOrder>;
using SequenceStepMap = std::pmr::map<SequenceStepKey, StepEvents>;

}  // namespace vqr::sequence
