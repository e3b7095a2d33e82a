#include "events/model/BaseEvent.h"

#include "common/memory/LoggingMemoryResource.h"
#include "events/model/ProcessInfo.h"

#include <boost/uuid/random_generator.hpp>

namespace events
{

BaseEvent::BaseEvent(ProcessInfoPtr process, utils::TimePoint timestamp)
    : timestamp(timestamp), process(std::move(process)), uuid(newUuid())
{
}

BaseEvent::BaseEvent(utils::TimePoint timestamp) : timestamp(timestamp), uuid(newUuid()) {}

BaseEvent::~BaseEvent() = default;

std::pmr::memory_resource& BaseEvent::memoryResource()
{
    return vqalloc::track::LoggingMemoryResource<BaseEvent>::instance();
}

boost::uuids::uuid BaseEvent::newUuid()
{
    // One generator per thread: events are made on every ingestion thread at once, and the
    // generator is neither cheap to seed nor safe to share. The pure generator would ask the kernel
    // for every event; a Mersenne twister seeded once from it keeps event UUIDs out of the parse time.
    thread_local boost::uuids::random_generator_mt19937 generator;
    return generator();
}

}  // namespace events
