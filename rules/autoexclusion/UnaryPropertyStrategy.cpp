/*
 * Finds the smallest set of frequent values of one property that together cover more than the
 * upper threshold. analyze() counts the values, sorts those that reach the lower threshold by
 * falling count and adds them up until the threshold is passed. m_selected then says how many
 * leading candidates belong to the result, and values() returns just those.
 */
#include "rules/autoexclusion/UnaryPropertyStrategy.h"

#include <algorithm>

#include "db/access/AlarmExclusionProperties.h"

namespace rules
{

UnaryPropertyStrategy::UnaryPropertyStrategy(AlarmProperty property, double low, double high,
                                             std::vector<AlarmProperty> optional)
    : HistogramAnalysisStrategy({property}, low, high, std::move(optional))
{
}

bool UnaryPropertyStrategy::analyze(const std::vector<da::AlarmExclusionProperties>& records)
{
    if (records.empty())
        return false;
    // The candidates point into the histogram, so both are emptied together. With m_selected at 0,
    // values() adds nothing after a failed run.
    m_histogram.clear();
    m_candidates.clear();
    m_selected = 0;

    const AlarmProperty property = m_properties.front();
    const bool optional = std::find(m_optional.begin(), m_optional.end(), property) != m_optional.end();
    for (const da::AlarmExclusionProperties& record : records)
    {
        const std::string& value = record.values[static_cast<std::size_t>(property)];
        if (value.empty() && !optional)
            continue;
        HistogramEntry& entry = m_histogram[normalizePropertyValue(property, value)];
        ++entry.count;
        entry.latestAlarmId = std::max(entry.latestAlarmId, record.alarmId);
    }
    if (m_histogram.empty())
        return false;

    // Records skipped for an empty value still count in the total and so lower every share.
    const double total = static_cast<double>(records.size());
    // Pointers are taken only now that counting is done; elements of an unordered_map stay in
    // place even if it rehashes.
    for (const auto& item : m_histogram)
        if (static_cast<double>(item.second.count) / total >= m_low)
            m_candidates.push_back(&item);
    // Equal counts are ordered by value so that the same alarms always select the same values.
    std::sort(m_candidates.begin(), m_candidates.end(), [](const auto* a, const auto* b) {
        return a->second.count != b->second.count ? a->second.count > b->second.count : a->first < b->first;
    });

    // With 10 records, counts 5, 3 and 1, low 0.2 and high 0.7, the 1 is no candidate. 5 gives
    // 0.5, 5 + 3 gives 0.8, so two values are selected.
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < m_candidates.size(); ++i)
    {
        sum += m_candidates[i]->second.count;
        if (static_cast<double>(sum) / total > m_high)
        {
            m_selected = i + 1;
            StrategyScore score;
            score.covered = sum;
            score.latestAlarmId = m_candidates[0]->second.latestAlarmId;
            for (std::size_t j = 1; j < m_selected; ++j)
                score.latestAlarmId = std::max(score.latestAlarmId, m_candidates[j]->second.latestAlarmId);
            score.valueCount = m_selected;
            score.propertyCount = 1;
            m_score = score;
            return true;
        }
    }
    return false;
}

void UnaryPropertyStrategy::values(AlarmProperty property, std::vector<std::string>& out) const
{
    if (property == m_properties.front())
        for (std::size_t i = 0; i < m_selected; ++i)
            out.push_back(m_candidates[i]->first);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace rules
