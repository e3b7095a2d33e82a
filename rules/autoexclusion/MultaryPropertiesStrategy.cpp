/*
 * Counts how often each combination of property values occurs among the alarms and picks the
 * combinations that cover more than the upper threshold. analyze() fills the histogram, then tries
 * the most frequent combination alone and, with relaxation, groups around it. select() stores the
 * winners and the score, and values() reads the stored winners back per property. The winners are
 * pointers into the histogram, so the two must change together. Score and values describe a result
 * only after analyze() has returned true.
 */
#include "rules/autoexclusion/MultaryPropertiesStrategy.h"

#include <algorithm>

#include "db/access/AlarmExclusionProperties.h"

namespace rules
{

MultaryPropertiesStrategy::MultaryPropertiesStrategy(std::vector<AlarmProperty> properties, double low, double high,
                                                     std::vector<AlarmProperty> optional, bool relaxation)
    : HistogramAnalysisStrategy(std::move(properties), low, high, std::move(optional)), m_relaxation(relaxation)
{
}

bool MultaryPropertiesStrategy::analyze(const std::vector<da::AlarmExclusionProperties>& records)
{
    // Returning here also keeps the shares below from being divided by zero.
    if (records.empty())
        return false;
    std::vector<const da::AlarmExclusionProperties*> ordered;
    ordered.reserve(records.size());
    for (const auto& record : records)
        ordered.push_back(&record);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return a->alarmId < b->alarmId; });
    // m_selected points into the histogram's entries, so it must not outlive them.
    m_histogram.clear();
    m_selected.clear();

    std::vector<bool> optional;
    for (AlarmProperty property : m_properties)
        optional.push_back(std::find(m_optional.begin(), m_optional.end(), property) != m_optional.end());
    for (const da::AlarmExclusionProperties* record : ordered)
    {
        std::vector<std::string> key;
        key.reserve(m_properties.size());
        bool counts = true;
        for (std::size_t i = 0; i < m_properties.size() && counts; ++i)
        {
            const std::string& value = record->values[static_cast<std::size_t>(m_properties[i])];
            // An empty value in a property that is not optional drops the whole record. The loop
            // then stops, and the unfinished key is discarded.
            counts = !value.empty() || optional[i];
            key.push_back(normalizePropertyValue(m_properties[i], value));
        }
        if (!counts)
            continue;
        HistogramEntry& entry = m_histogram[std::move(key)];
        ++entry.count;
        entry.latestAlarmId = std::max(entry.latestAlarmId, record->alarmId);
    }
    if (m_histogram.empty())
        return false;

    // The shares refer to all records, including those dropped above: 6 equal combinations among
    // 10 records give 0.6 even if the other 4 were dropped.
    const double total = static_cast<double>(records.size());
    const std::uint64_t propertyCount = m_properties.size();
    EntryRef top = &*m_histogram.begin();
    // The strict comparison keeps the first of equal counts in key order.
    for (const auto& item : m_histogram)
        if (item.second.count > top->second.count)
            top = &item;
    const double topShare = static_cast<double>(top->second.count) / total;
    if (topShare > m_high)
    {
        select({top}, top->second.count, propertyCount);
        return true;
    }
    // No combination has a larger share than top, so if top is below the lower threshold there can
    // be no candidates.
    if (topShare < m_low || !m_relaxation)
        return false;

    std::vector<EntryRef> candidates;
    for (const auto& item : m_histogram)
        if (static_cast<double>(item.second.count) / total >= m_low)
            candidates.push_back(&item);
    // The stable sort keeps key order among equal counts, which puts top first here and in each
    // group below.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](EntryRef a, EntryRef b) { return a->second.count > b->second.count; });

    std::vector<EntryRef> best;
    std::uint64_t bestSum = 0;
    // Each round lets one position vary and holds the others to top's values. Take low 0.15, high
    // 0.65 and 10 records with (a,x) 4 times, (a,y) 3 times and (b,x) twice. Varying the first
    // position gives 4 + 2, a share of 0.6, which is too little; varying the second gives 4 + 3, a
    // share of 0.7, which wins.
    for (std::size_t position = 0; position < m_properties.size(); ++position)
    {
        std::vector<EntryRef> group;
        std::uint64_t sum = 0;
        for (EntryRef candidate : candidates)
        {
            bool sameElsewhere = true;
            for (std::size_t i = 0; i < m_properties.size() && sameElsewhere; ++i)
                sameElsewhere = i == position || candidate->first[i] == top->first[i];
            if (!sameElsewhere)
                continue;
            group.push_back(candidate);
            sum += candidate->second.count;
            if (static_cast<double>(sum) / total > m_high)
            {
                // The larger sum wins, then the larger group; on a full tie the earlier position
                // stays.
                if (best.empty() || sum > bestSum || (sum == bestSum && group.size() > best.size()))
                {
                    best = group;
                    bestSum = sum;
                }
                // Counts fall along the candidates, so stopping here keeps the group as small as
                // the threshold permits.
                break;
            }
        }
    }
    if (best.empty())
        return false;
    // The group shares one value in each position but one, where every member has its own: 2
    // properties and 2 combinations make 1 + 2 = 3 values.
    select(best, bestSum, propertyCount - 1 + best.size());
    return true;
}

// entries must not be empty, since front() supplies the first alarm id.
void MultaryPropertiesStrategy::select(const std::vector<EntryRef>& entries, std::uint64_t sum,
                                       std::uint64_t valueCount)
{
    m_selected = entries;
    StrategyScore score;
    score.covered = sum;
    score.latestAlarmId = entries.front()->second.latestAlarmId;
    for (EntryRef entry : entries)
        score.latestAlarmId = std::max(score.latestAlarmId, entry->second.latestAlarmId);
    score.valueCount = valueCount;
    score.propertyCount = m_properties.size();
    m_score = score;
}

void MultaryPropertiesStrategy::values(AlarmProperty property, std::vector<std::string>& out) const
{
    const auto found = std::find(m_properties.begin(), m_properties.end(), property);
    if (found != m_properties.end())
    {
        const auto position = static_cast<std::size_t>(found - m_properties.begin());
        for (EntryRef entry : m_selected)
            out.push_back(entry->first[position]);
    }
    // Members of a group repeat the values they share, so duplicates are removed. This sorts and
    // reduces all of out, including what the caller had put there before.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

}  // namespace rules
