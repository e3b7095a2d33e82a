#pragma once

#include <functional>

namespace da
{
class StoredEventsAccess;
}  // namespace da

namespace events
{

// Stored events for a route: an event-reading access on the calling thread's connection, made for one
// piece of work and gone afterwards.
class IStoredEventsSource
{
public:
    virtual ~IStoredEventsSource() = default;

    // The work's result; database errors reach the caller.
    virtual bool read(const std::function<bool(da::StoredEventsAccess& events)>& work) = 0;
};

}  // namespace events
