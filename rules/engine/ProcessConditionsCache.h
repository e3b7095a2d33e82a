#pragma once

#include "common/memory/LoggingMemoryResource.h"

#include <boost/unordered/unordered_flat_map.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

namespace rules
{

// Results of cacheable conditions per process, kept across the events of one batch: process key
// to (condition index to result value). A stored value is never overwritten.
class ProcessConditionsCache
{
public:
    ProcessConditionsCache();

    // The stored value of `index` for the process, if any.
    std::optional<std::uint8_t> find(std::int64_t processKey, std::uint32_t index) const;

    // Stores the value unless one is stored already; creates the process's entry when absent.
    void store(std::int64_t processKey, std::uint32_t index, std::uint8_t value);

    // Makes sure the process has an entry (possibly empty).
    void touch(std::int64_t processKey);

    void forget(std::int64_t processKey) { m_processes.erase(processKey); }
    void clear() { m_processes.clear(); }
    std::size_t processCount() const noexcept { return m_processes.size(); }

private:
    template <typename T>
    using Allocator = vqalloc::track::LoggingAllocator<T, ProcessConditionsCache>;
    using Results =
        boost::unordered_flat_map<std::uint32_t, std::uint8_t, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                                  Allocator<std::pair<const std::uint32_t, std::uint8_t>>>;

    std::unordered_map<std::int64_t, Results, std::hash<std::int64_t>, std::equal_to<std::int64_t>,
                       Allocator<std::pair<const std::int64_t, Results>>>
        m_processes;
};

}  // namespace rules
