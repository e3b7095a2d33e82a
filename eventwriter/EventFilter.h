#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class ISerializer;
}

namespace events
{
class BaseEvent;
}  // namespace events

// Which stored-event opcodes get no row in the events table. Administrators keep whole groups of
// low-value events out of the database with one 15-bit mask (Server.filterOutDatabaseEvents) while the
// rules still see every event; two more settings filter the process-lifetime opcodes (so that processes
// whose only events have them need not be stored) and redundant connection events.
class EventFilter
{
public:
    // Stored-event opcodes 0 to 203.
    static constexpr std::size_t kOpcodeCount = 204;
    // Every group; -1 (all bits set) is accepted as well.
    static constexpr std::uint32_t kAllGroups = 0x7fff;
    static constexpr std::uint32_t kEveryBit = 0xffffffffu;

    using Table = std::array<bool, kOpcodeCount>;

    // Filters nothing.
    EventFilter() = default;
    // The table for the mask; the mask must have passed checkEventFilterMask.
    EventFilter(std::uint32_t mask, bool filterProcessesWithoutEvents, bool filterRedundantEvents);

    // True when an event with this stored-event opcode gets no events-table row.
    bool excludes(std::uint32_t opcode) const noexcept { return opcode < kOpcodeCount && m_table[opcode]; }
    // The same for the event's own opcode (0 for classes that have none).
    bool excludes(const events::BaseEvent& event) const;

    const Table& table() const noexcept { return m_table; }

private:
    Table m_table{};
};

// Stores the mask in target when it is 0 to 32,767 or -1; otherwise throws std::runtime_error
// "not supported value to initialize event filters!" and leaves target unchanged.
void checkEventFilterMask(std::uint32_t& target, std::uint32_t mask);

// Server.StoreRegistryValues: "NONE" 0, "ALARMS" 1, "ALL" 2 (any case, or the number); 1 otherwise.
std::int32_t readStoreRegistryValues(const utils::ConfigurationManager& configuration);

// The mask as one object of fifteen named booleans, as the settings page shows it.
void writeEventFilterFlags(utils::ISerializer& serializer, std::uint32_t mask);
