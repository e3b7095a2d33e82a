#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "rules/autoexclusion/AnalysisStrategy.h"
#include "rules/autoexclusion/StrategyAnalysisLog.h"

namespace rules
{

// What the strategies that count alarms by their values share: the properties analysed, the two
// thresholds, the properties that also accept alarms without a value, the histogram of the last analysis
// (its counts go to the analysis log in the histogram's order) and the score of the last success.
template <class Histogram>
class HistogramAnalysisStrategy : public AnalysisStrategy
{
public:
    const StrategyScore& score() const override { return m_score; }
    const std::vector<AlarmProperty>& properties() const override { return m_properties; }
    std::pair<double, double> thresholds() const override { return {m_low, m_high}; }
    const std::vector<AlarmProperty>& optionalProperties() const override { return m_optional; }

    void logAnalysis(IReporting& reporting, std::size_t analysedCount) const override
    {
        std::vector<std::uint64_t> counts;
        counts.reserve(m_histogram.size());
        for (const auto& item : m_histogram)
            counts.push_back(item.second.count);
        logStrategyAnalysis(reporting, *this, counts, analysedCount);
    }

protected:
    HistogramAnalysisStrategy(std::vector<AlarmProperty> properties, double low, double high,
                              std::vector<AlarmProperty> optional)
        : m_low(low), m_high(high), m_optional(std::move(optional)), m_properties(std::move(properties))
    {
    }

    double m_low;
    double m_high;
    std::vector<AlarmProperty> m_optional;
    std::vector<AlarmProperty> m_properties;
    Histogram m_histogram;
    StrategyScore m_score;
};

// How often a value (or combination of values) occurs among a rule's alarms, and the newest alarm with it.
struct HistogramEntry
{
    std::uint64_t count = 0;
    std::int64_t latestAlarmId = 0;
};

}  // namespace rules
