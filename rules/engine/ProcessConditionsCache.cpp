/*
 * Keeps condition results and settled-rule bits per process in a hash map and remembers the entry
 * used last, so that a run of calls for one process hashes its key once. Storing and touching
 * create a missing entry through entryOf, whereas find and settle start from knownEntryOf and
 * create none. Const lookups also rewrite the remembered entry, so concurrent readers need outside
 * synchronization.
 */
#include "rules/engine/ProcessConditionsCache.h"

#include <algorithm>

namespace rules
{

ProcessConditionsCache::ProcessConditionsCache() : m_processes(8)
{
    m_processes.max_load_factor(1.0f);
}

ProcessConditionsCache::Results* ProcessConditionsCache::entryOf(std::int64_t processKey)
{
    // The null test is needed because m_lastKey starts at 0, which may also be a real key.
    if (m_last == nullptr || m_lastKey != processKey)
    {
        m_last = &m_processes[processKey];
        m_lastKey = processKey;
    }
    return m_last;
}

const ProcessConditionsCache::Results* ProcessConditionsCache::findEntry(std::int64_t processKey) const
{
    auto process = m_processes.find(processKey);
    if (process == m_processes.end())
        return nullptr;
    m_last = const_cast<Results*>(&process->second);
    m_lastKey = processKey;
    return m_last;
}

std::optional<std::uint8_t> ProcessConditionsCache::find(std::int64_t processKey, std::uint32_t index) const
{
    const Results* results = knownEntryOf(processKey);
    if (results == nullptr)
        return std::nullopt;
    const Values& values = results->values;
    if (index >= values.size() || values[index] == kEmpty)
        return std::nullopt;
    return values[index];
}

void ProcessConditionsCache::store(std::int64_t processKey, std::uint32_t index, std::uint8_t value)
{
    Values& values = entryOf(processKey)->values;
    // With m_conditionCount at 100, index 5 gives 100 slots; with a count of 3 it gives 6.
    if (index >= values.size())
        values.resize(std::max(static_cast<std::size_t>(index) + 1, m_conditionCount), kEmpty);
    if (values[index] == kEmpty)
        values[index] = value;
}

void ProcessConditionsCache::touch(std::int64_t processKey)
{
    entryOf(processKey);
}

void ProcessConditionsCache::settle(std::int64_t processKey, std::size_t rule)
{
    if (knownEntryOf(processKey) == nullptr)
        return;
    // The check above left this entry remembered, so entryOf does no second map lookup.
    Results& results = *entryOf(processKey);
    auto& settled = results.settled;
    const std::size_t word = rule / 64;
    if (word >= settled.size())
        settled.resize(std::max(word + 1, m_ruleWords), 0);
    // Rule 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t{1} << (rule % 64);
    // Counting newly set bits alone keeps settledCount right when a rule is settled twice.
    if ((settled[word] & bit) == 0)
        ++results.settledCount;
    settled[word] |= bit;
}

void ProcessConditionsCache::unsettleAll()
{
    for (auto& [key, results] : m_processes)
    {
        results.settled.clear();
        results.settledCount = 0;
    }
}

}  // namespace rules
