/*
 * Builds file attribute events, names their mode bits and defines their cloning and visitor
 * dispatch.
 */
#include "events/model/FileAttributeEvent.h"

#include "events/model/CodeName.h"
#include "events/model/EventDefinition.h"

namespace events
{

FileAttributeEvent::FileAttributeEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : BaseEvent(std::move(process), timestamp)
{
}

// Looks up one bit, not a whole mode: 2 gives "SGID", but the combination 3 has no row.
std::string_view FileAttributeEvent::modeBitName(std::int64_t code)
{
    static constexpr CodeName kNames[] = {
        {1, "SUID"},        {2, "SGID"},         {4, "Sticky"},      {8, "Immutable"},
        {16, "AppendOnly"}, {32, "Undeletable"}, {64, "Executable"},
    };
    return nameOfCode(kNames, code);
}

VQ_DEFINE_EVENT_OPERATIONS(FileAttributeEvent)

}  // namespace events
