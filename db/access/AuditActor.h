#pragma once

#include <functional>
#include <optional>

#include <boost/uuid/uuid.hpp>

namespace da
{

// Who an audited operation records as its actor, and whom it tells once its records are stored. An
// operation given no actor writes no audit record (the server's own unattended work).
struct AuditActor
{
    std::optional<boost::uuids::uuid> user;
    std::function<void()> markWritten;
};

// The actor's call for once its records are stored; none without an actor.
inline std::function<void()> markWrittenOf(const AuditActor* actor)
{
    return actor ? actor->markWritten : std::function<void()>();
}

// Tells the actor only once a record of its own was stored: an operation that made no record (refused
// before it, or changing nothing) leaves the route's own record to the route. The returned call reads
// `recorded` when it runs, so the flag must outlive it.
inline std::function<void()> markWrittenWhenRecorded(const AuditActor* actor, const bool& recorded)
{
    if (!actor || !actor->markWritten)
        return {};
    return [actor, &recorded] {
        if (recorded)
            actor->markWritten();
    };
}

}  // namespace da
