#pragma once

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "common/utils/Ticks.h"
#include "events/model/EventClasses.h"

#include <boost/uuid/uuid.hpp>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>

namespace events
{

class ConstVisitor;
class Visitor;
struct ProcessInfo;

using ProcessInfoPtr = std::shared_ptr<ProcessInfo>;
// Owner of an event that outlives the call it was made in: a clone in the event memory resource,
// or an event the stored-event reader made in its own resource.
using EventPtr = vqalloc::PolymorphicUniquePtr<BaseEvent>;

// Root of the event family: what every event has. Events made by the bundle parser live on its
// stack and travel by reference; a consumer that keeps one clones it.
class BaseEvent
{
public:
    virtual ~BaseEvent();

    // A deep copy in the event memory resource (shared pointers are shared, not copied).
    virtual EventPtr clone() const = 0;
    // The same copy with its object in the given resource (which must outlive it); its texts stay on the heap.
    // For an owner that keeps many events for one batch and frees them together (a writer's arena).
    virtual EventPtr cloneInto(std::pmr::memory_resource& resource) const = 0;
    virtual bool accept(ConstVisitor& visitor) const = 0;
    virtual bool accept(Visitor& visitor) = 0;

    // The process-wide resource that clones live in; counts the bytes under BaseEvent's counter.
    static std::pmr::memory_resource& memoryResource();
    // The next random version-4 UUID of the calling thread's generator.
    static boost::uuids::uuid newUuid();

    std::int64_t id = -1;
    std::int32_t clientId = 0;
    utils::TimePoint timestamp;
    ProcessInfoPtr process;
    bool flag = true;
    std::optional<utils::TimePoint> internalTimestamp;
    boost::uuids::uuid uuid;

protected:
    BaseEvent(ProcessInfoPtr process, utils::TimePoint timestamp);
    explicit BaseEvent(utils::TimePoint timestamp);
    // A copy is the same event: the UUID goes with it.
    BaseEvent(const BaseEvent&) = default;
    BaseEvent& operator=(const BaseEvent&) = default;
};

// Declares the three operations every concrete event class implements.
#define VQ_EVENT_OPERATIONS                                                                                            \
    EventPtr clone() const override;                                                                                   \
    EventPtr cloneInto(std::pmr::memory_resource& resource) const override;                                            \
    bool accept(ConstVisitor& visitor) const override;                                                                 \
    bool accept(Visitor& visitor) override

}  // namespace events
