#pragma once

#include "common/memory/LoggingMemoryResource.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace rules
{

// Results of cacheable conditions per process, kept across the events of one batch: process key
// to (condition index to result value). A stored value is never overwritten.
class ProcessConditionsCache
{
public:
    ProcessConditionsCache();

    // The sizes a process's entry takes when it first keeps a result or settles a rule: the condition count
    // and the rule count of the evaluator, so that an entry grows once rather than with every new index.
    void presize(std::size_t conditions, std::size_t rules) noexcept
    {
        m_conditionCount = conditions;
        m_ruleWords = (rules + 63) / 64;
    }

    // The stored value of `index` for the process, if any.
    std::optional<std::uint8_t> find(std::int64_t processKey, std::uint32_t index) const;

    // Stores the value unless one is stored already; creates the process's entry when absent.
    void store(std::int64_t processKey, std::uint32_t index, std::uint8_t value);

    // Makes sure the process has an entry (possibly empty).
    void touch(std::int64_t processKey);

    // Whether the rule at position `rule` of the evaluator is settled for the process: it cannot match
    // another event of the process while the process's entry lives. Dropping the entry unsettles it.
    bool isSettled(std::int64_t processKey, std::size_t rule) const
    {
        const Results* results = knownEntryOf(processKey);
        if (results == nullptr)
            return false;
        const std::size_t word = rule / 64;
        return word < results->settled.size() && ((results->settled[word] >> (rule % 64)) & 1u) != 0;
    }
    // How many rules are settled for the process.
    std::size_t settledCount(std::int64_t processKey) const
    {
        const Results* results = knownEntryOf(processKey);
        return results == nullptr ? 0 : results->settledCount;
    }
    // Marks the rule settled for the process; nothing when the process has no entry.
    void settle(std::int64_t processKey, std::size_t rule);
    // Unsettles every rule of every process (the rules' positions or marks changed).
    void unsettleAll();

    void forget(std::int64_t processKey)
    {
        if (processKey == m_lastKey)
            m_last = nullptr;
        m_processes.erase(processKey);
    }
    void clear()
    {
        m_last = nullptr;
        m_processes.clear();
    }
    std::size_t processCount() const noexcept { return m_processes.size(); }

private:
    template <typename T>
    using Allocator = vqalloc::track::LoggingAllocator<T, ProcessConditionsCache>;
    // Indexed by condition index, grown on demand up to the largest index stored; kEmpty where none is.
    using Values = std::vector<std::uint8_t, Allocator<std::uint8_t>>;
    static constexpr std::uint8_t kEmpty = 0xFF;
    struct Results
    {
        Values values;
        // One bit per rule position, grown on demand, and the number of bits set.
        std::vector<std::uint64_t, Allocator<std::uint64_t>> settled;
        std::size_t settledCount = 0;
    };

    std::unordered_map<std::int64_t, Results, std::hash<std::int64_t>, std::equal_to<std::int64_t>,
                       Allocator<std::pair<const std::int64_t, Results>>>
        m_processes;

    // The entry of the process looked up last: the events of one process mostly come one after another,
    // and every rule asks for the same entry. The map's nodes stay where they are until erased.
    Results* entryOf(std::int64_t processKey);
    const Results* knownEntryOf(std::int64_t processKey) const
    {
        return m_last != nullptr && m_lastKey == processKey ? m_last : findEntry(processKey);
    }
    const Results* findEntry(std::int64_t processKey) const;

    std::size_t m_conditionCount = 0;
    std::size_t m_ruleWords = 0;
    mutable std::int64_t m_lastKey = 0;
    mutable Results* m_last = nullptr;
};

}  // namespace rules
