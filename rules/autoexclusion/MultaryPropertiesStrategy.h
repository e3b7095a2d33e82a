#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/autoexclusion/AnalysisStrategy.h"

namespace rules
{

// Looks at several properties together: one combination of values may cover the alarms alone, or,
// with relaxation, a group of combinations that differ from the most frequent one in one property.
class MultaryPropertiesStrategy final : public AnalysisStrategy
{
public:
    MultaryPropertiesStrategy(std::vector<AlarmProperty> properties, double low, double high,
                              std::vector<AlarmProperty> optional, bool relaxation = true);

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
    // Ordered, so that ties between equal counts are decided the same way every time.
    using Histogram = std::map<std::vector<std::string>, Entry>;
    using EntryRef = const Histogram::value_type*;

    void select(const std::vector<EntryRef>& entries, std::uint64_t sum, std::uint64_t valueCount);

    double m_low;
    double m_high;
    std::vector<AlarmProperty> m_optional;
    std::vector<AlarmProperty> m_properties;
    bool m_relaxation;
    Histogram m_histogram;
    std::vector<EntryRef> m_selected;
    StrategyScore m_score;
};

}  // namespace rules
