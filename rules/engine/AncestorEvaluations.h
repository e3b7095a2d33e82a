#pragma once

#include "common/memory/LoggingMemoryResource.h"

#include <boost/unordered/unordered_flat_set.hpp>

#include <cstdint>
#include <functional>
#include <vector>

namespace rules
{

// Per-event results of conditions on ancestors four and more levels up: for each condition one
// byte per level (entry L-4), 3 meaning empty. Only the sequences that hold results are refilled
// between events, so an event that touched few conditions costs little to forget.
class AncestorEvaluations
{
public:
    static constexpr std::uint8_t kEmpty = 3;

    // One empty sequence per condition; drops everything held.
    void resize(std::size_t conditionCount);

    // Forgets every stored result.
    void clear();

    // The stored value of `index` at `level` (4 or more), kEmpty when none.
    std::uint8_t get(std::uint32_t index, std::uint32_t level);

    void store(std::uint32_t index, std::uint32_t level, std::uint8_t value);

    std::size_t conditionCount() const noexcept { return m_sequences.size(); }
    std::size_t touchedCount() const noexcept { return m_touched.size(); }

private:
    using Sequence = std::vector<std::uint8_t, vqalloc::track::LoggingAllocator<std::uint8_t, AncestorEvaluations>>;

    Sequence& slotFor(std::uint32_t index, std::uint32_t level);

    std::vector<Sequence, vqalloc::track::LoggingAllocator<Sequence, AncestorEvaluations>> m_sequences;
    boost::unordered_flat_set<std::uint32_t, std::hash<std::uint32_t>, std::equal_to<std::uint32_t>,
                              vqalloc::track::LoggingAllocator<std::uint32_t, AncestorEvaluations>>
        m_touched;
};

}  // namespace rules
