#pragma once

#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/MachineKey.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/UploadOutcome.h"

namespace events
{

// The five ways an agent uploads a bundle.
enum class UploadRoute
{
    V2,                   // "/EVENTS/V2/(.+)"
    WithUuid,             // "/EVENTS_WITH_UUID/(.+)/(.+)"
    Synchronous,          // "/EVENTS/SYNCHRONOUSLY/(.+)"
    WithUuidSynchronous,  // "/EVENTS_WITH_UUID/SYNCHRONOUSLY/(.+)/(.+)"
    Plain,                // "/EVENTS/(.+)"
};

// The upload handler as the agents' routes and the application see it. The routes read the computer key
// and the bundle UUID from the path; the handler decides the rest.
class IEventsUploadHandler
{
public:
    virtual ~IEventsUploadHandler() = default;

    // Stamps the last upload time; what became of the bundle. Never throws.
    virtual UploadOutcome upload(UploadRoute route, const utils::MachineKey& computer,
                                 const boost::uuids::uuid& bundleUuid, std::string_view body) = 0;
    // Stamps the last upload time for a request whose path did not name a computer or a valid UUID.
    virtual void touchLastUploadTime() = 0;
    // Queues the bundles kept under "UnprocessedEvents" and schedules their computers.
    virtual void restoreStoredBundles() = 0;
    virtual utils::TimePoint getLastUploadTime() const = 0;
    // Clears the exit request; the previous value.
    virtual bool allowScheduling() = 0;
    // Stops queueing new processing tasks; the previous value.
    virtual bool requestExit() = 0;
};

}  // namespace events
