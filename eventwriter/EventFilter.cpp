/*
 * Turns a mask of event groups and two switches into a table with one flag per opcode, so that a
 * later check is a single array lookup. The constructor fills the table from the group list, and
 * the same list supplies the names when a mask is written out as booleans. Checking the mask is a
 * separate step for the caller, because the constructor simply ignores bits that no group has.
 */
#include "eventwriter/EventFilter.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "common/config/ConfigurationManager.h"
#include "common/serialization/ISerializer.h"
#include "events/model/BaseEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"

using events::BaseEvent;
using events::getOperationCode;

namespace
{

// Both ends are included: {20, 29} covers ten opcodes and {72, 72} one.
struct EventFilterOpcodeRange
{
    std::uint16_t first;
    std::uint16_t last;
};

// The opcodes member refers to its ranges without owning them. Their backing arrays live as long
// as the static group table, so a copy of a temporary group must not be kept.
struct EventFilterGroup
{
    std::uint32_t bit;
    std::string_view name;
    std::initializer_list<EventFilterOpcodeRange> opcodes;
};

// In bit order.
const EventFilterGroup kEventFilterGroups[] = {
    {0x0001, "filterOutFilesystemEvents", {{20, 29}, {67, 68}, {72, 72}}},
    {0x0002, "filterOutRegistryEvents", {{40, 44}, {49, 49}}},
    {0x0004, "filterOutTCPEvents", {{30, 38}, {69, 69}}},
    {0x0008, "filterOutHTTPEvents", {{48, 48}}},
    {0x0010, "filterOutDNSEvents", {{54, 54}}},
    {0x0020, "filterOutCodeInjectionEvents", {{14, 14}}},
    {0x0040, "filterOutOpenProcessEvents", {{15, 15}}},
    {0x0080, "filterOutDllLoadEvents", {{51, 53}}},
    {0x0100, "filterOutUserActivityEvents", {{55, 62}, {88, 89}}},
    {0x0200, "filterOutAmsiEvents", {{63, 63}}},
    {0x0400, "filterOutWmiEvents", {{64, 66}}},
    {0x0800, "filterOutModuleDropEvents", {{50, 50}}},
    {0x1000, "filterOutDriverEvents", {{70, 71}}},
    {0x2000, "filterOutSystemApiCallEvents", {{73, 73}}},
    {0x4000, "filterOutBehavioralEvents", {{74, 74}}},
};

// The settings page's order: the DLL-load member follows the WMI member.
constexpr std::uint32_t kEventFilterWrittenOrder[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0100,
                                                      0x0200, 0x0400, 0x0080, 0x0800, 0x1000, 0x2000, 0x4000};

constexpr std::uint16_t kEventFilterProcessOpcodes[] = {1, 2, 3, 4, 6, 201, 203};
constexpr std::uint16_t kEventFilterRedundantOpcode = 33;

}  // namespace

EventFilter::EventFilter(std::uint32_t mask, bool filterProcessesWithoutEvents, bool filterRedundantEvents)
{
    Table& table = m_table;
    for (const EventFilterGroup& group : kEventFilterGroups)
    {
        if ((mask & group.bit) == 0)
            continue;
        for (const EventFilterOpcodeRange& range : group.opcodes)
        {
            // The index is not checked here, so each range must end below kOpcodeCount. Mask
            // 0x0003 sets 20 to 29, 67, 68 and 72, then 40 to 44 and 49.
            for (std::uint16_t opcode = range.first; opcode <= range.last; ++opcode)
                table[opcode] = true;
        }
    }
    if (filterProcessesWithoutEvents)
    {
        for (std::uint16_t opcode : kEventFilterProcessOpcodes)
            table[opcode] = true;
    }
    // Opcode 33 also lies in the 30 to 38 range of bit 0x0004, so this switch changes the table
    // only when that bit is clear.
    if (filterRedundantEvents)
        table[kEventFilterRedundantOpcode] = true;
}

bool EventFilter::excludes(const BaseEvent& event) const
{
    return excludes(getOperationCode(event));
}

void checkEventFilterMask(std::uint32_t& target, std::uint32_t mask)
{
    // A setting of -1 arrives as 0xffffffff and passes, while 0x8000 throws.
    if (mask > EventFilter::kAllGroups && mask != EventFilter::kEveryBit)
        throw std::runtime_error("not supported value to initialize event filters!");
    target = mask;
}

std::int32_t readStoreRegistryValues(const utils::ConfigurationManager& configuration)
{
    static const utils::ConfigurationManager::EnumTable kTable = {{"NONE", 0}, {"ALARMS", 1}, {"ALL", 2}};
    return configuration.getEnumValue("Server.StoreRegistryValues", kTable).value_or(1);
}

void writeEventFilterFlags(utils::ISerializer& serializer, std::uint32_t mask)
{
    serializer.beginObject();
    // The outer loop fixes the output order and the inner one finds the name, so a new group must
    // be added to both lists or its flag is silently left out.
    for (std::uint32_t bit : kEventFilterWrittenOrder)
    {
        for (const EventFilterGroup& group : kEventFilterGroups)
        {
            if (group.bit != bit)
                continue;
            serializer.writeName(group.name);
            serializer.writeRaw((mask & bit) != 0 ? "true" : "false");
        }
    }
    serializer.endObject();
}
