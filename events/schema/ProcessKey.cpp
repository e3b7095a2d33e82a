/*
 * Builds a process key from a record, with a flag deciding whether the unique identifier is
 * mandatory or optional.
 */
#include "events/schema/ProcessKey.h"

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

std::optional<ProcessKey> ProcessKey::fromRecord(const pbEvents::SetProcessIdRecord& record,
                                                 bool useProcessUniqueIdentifier)
{
    // The pid is required in both modes.
    if (!record.has_pid())
        return std::nullopt;
    // Here a missing identifier becomes −1 and the key stays valid; below, the same record gives
    // nullopt.
    if (!useProcessUniqueIdentifier)
        return ProcessKey{record.pid(), record.has_processuniqueidentifier() ? record.processuniqueidentifier()
                                                                             : kNoUniqueIdentifier};
    if (!record.has_processuniqueidentifier())
        return std::nullopt;
    return ProcessKey{record.pid(), record.processuniqueidentifier()};
}

}  // namespace bundle
