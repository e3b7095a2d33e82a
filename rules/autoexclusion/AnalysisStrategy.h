#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rules/autoexclusion/AlarmProperty.h"

class IReporting;

namespace da
{
struct AlarmExclusionProperties;
}  // namespace da

namespace rules
{

// How well a strategy's selected values cover a rule's alarms; the ranking of the creator reads it.
struct StrategyScore
{
    std::uint64_t covered = 0;
    std::int64_t latestAlarmId = 0;
    std::uint64_t valueCount = 0;
    std::uint64_t propertyCount = 0;
};

// Decides whether a few values of some alarm properties account for nearly all of a rule's alarms.
// The records are only borrowed for the duration of analyze.
class AnalysisStrategy
{
public:
    virtual ~AnalysisStrategy() = default;

    virtual bool analyze(const std::vector<da::AlarmExclusionProperties>& records) = 0;
    // Meaningful after analyze returned true; kept until the next success.
    virtual const StrategyScore& score() const = 0;
    // Appends the selected values of the property, then sorts the list and removes duplicates.
    virtual void values(AlarmProperty property, std::vector<std::string>& out) const = 0;
    virtual const std::vector<AlarmProperty>& properties() const = 0;
    virtual std::pair<double, double> thresholds() const = 0;
    virtual void logAnalysis(IReporting& reporting, std::size_t analysedCount) const = 0;

    // The properties that also accept alarms without a value.
    virtual const std::vector<AlarmProperty>& optionalProperties() const = 0;
};

}  // namespace rules
