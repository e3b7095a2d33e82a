/*
 * Creates registry events from process and time, and turns type codes into export names by a table
 * lookup. Code 36 gives "RegSetValue"; 35 has no row, so its name is empty.
 */
#include "events/model/RegistryEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

RegistryEvent::RegistryEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

std::string_view RegistryEvent::typeName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {32, "RegCreateKey"}, {33, "RegOpenKey"},     {34, "RegDeleteKey"},
        {36, "RegSetValue"},  {37, "RegDeleteValue"}, {38, "RegRenameKey"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(RegistryEvent)

}  // namespace events
