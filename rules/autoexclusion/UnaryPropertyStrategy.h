#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/autoexclusion/AnalysisStrategy.h"

namespace rules
{

// Looks at one property: succeeds when a few of its values cover more than the upper threshold of
// the alarms, each of them at least the lower one.
class UnaryPropertyStrategy final : public AnalysisStrategy
{
public:
    UnaryPropertyStrategy(AlarmProperty property, double low, double high, std::vector<AlarmProperty> optional);

    bool analyze(const std::vector<da::AlarmExclusionProperties>& records) override;
    const StrategyScore& score() const override { return m_score; }
    void values(AlarmProperty property, std::vector<std::string>& out) const override;
    const std::vector<AlarmProperty>& properties() const override { return m_properties; }
    std::pair<double, double> thresholds() const override { return {m_low, m_high}; }
    void logAnalysis(IReporting& reporting, std::size_t analysedCount) const override;
    const std::vector<AlarmProperty>& optionalProperties() const override { return m_optional; }

private:
    struct Entry
    {
        std::uint64_t count = 0;
        std::int64_t latestAlarmId = 0;
    };
    using Histogram = std::unordered_map<std::string, Entry>;

    double m_low;
    double m_high;
    std::vector<AlarmProperty> m_optional;
    std::vector<AlarmProperty> m_properties;  // the one property
    Histogram m_histogram;
    std::vector<const Histogram::value_type*> m_candidates;
    std::size_t m_selected = 0;
    StrategyScore m_score;
};

}  // namespace rules
