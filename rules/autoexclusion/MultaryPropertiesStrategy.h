#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rules/autoexclusion/HistogramAnalysisStrategy.h"

namespace rules
{

// Ordered, so that ties between equal counts are decided the same way every time.
using MultaryPropertiesHistogram = std::map<std::vector<std::string>, HistogramEntry>;

// Looks at several properties together: one combination of values may cover the alarms alone, or,
// with relaxation, a group of combinations that differ from the most frequent one in one property.
class MultaryPropertiesStrategy final : public HistogramAnalysisStrategy<MultaryPropertiesHistogram>
{
public:
    MultaryPropertiesStrategy(std::vector<AlarmProperty> properties, double low, double high,
                              std::vector<AlarmProperty> optional, bool relaxation = true);

    bool analyze(const std::vector<da::AlarmExclusionProperties>& records) override;
    void values(AlarmProperty property, std::vector<std::string>& out) const override;

private:
    using EntryRef = const MultaryPropertiesHistogram::value_type*;

    void select(const std::vector<EntryRef>& entries, std::uint64_t sum, std::uint64_t valueCount);

    bool m_relaxation;
    std::vector<EntryRef> m_selected;
};

}  // namespace rules
