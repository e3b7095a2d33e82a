#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "rules/autoexclusion/HistogramAnalysisStrategy.h"

namespace rules
{

using UnaryPropertyHistogram = std::unordered_map<std::string, HistogramEntry>;

// Looks at one property: succeeds when a few of its values cover more than the upper threshold of
// the alarms, each of them at least the lower one.
class UnaryPropertyStrategy final : public HistogramAnalysisStrategy<UnaryPropertyHistogram>
{
public:
    UnaryPropertyStrategy(AlarmProperty property, double low, double high, std::vector<AlarmProperty> optional);

    bool analyze(const std::vector<da::AlarmExclusionProperties>& records) override;
    void values(AlarmProperty property, std::vector<std::string>& out) const override;

private:
    std::vector<const UnaryPropertyHistogram::value_type*> m_candidates;
    std::size_t m_selected = 0;
};

}  // namespace rules
