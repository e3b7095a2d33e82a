/*
 * Checks what all events have in common: their default fields, their random uuids and above all
 * clone(). A clone carries the same field values and the same uuid, shares the process, metadata
 * and target process with its source, and owns the rest. The memory tests compare eventBytes()
 * before and after, so that clones must give back all they took, also when cloning fails halfway.
 */
#include "EventSamples.h"

#include "common/memory/AllocationCounter.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid_io.hpp>

#include <thread>

using events::BaseEvent;
using events::EventPtr;
using events::FileTarget;
using events::MachineDataEvent;
using events::MetadataEvent;
using events::OpenProcessEvent;
using events::PrefixedPath;
using events::ProcessEvent;
using events::ProcessInfo;
using events::RegistryEvent;
using events::RegistryValue;
using events::TcpIpEvent;

namespace
{

using eventsamples::kTime;

// Pending amounts of the calling thread are flushed first, or its latest allocations would not
// show in the value. Amounts pending in other threads are not included.
std::int64_t eventBytes()
{
    vqalloc::track::AllocationCounter::flushThreadPending();
    return vqalloc::track::AllocationCounter::of<BaseEvent>().value();
}

TEST(BaseEvent, FreshEventDefaults)
{
    auto process = std::make_shared<ProcessInfo>();
    ProcessEvent event(process, kTime);
    EXPECT_EQ(event.id, -1);
    EXPECT_EQ(event.clientId, 0);
    EXPECT_EQ(event.timestamp, kTime);
    EXPECT_EQ(event.process, process);
    EXPECT_TRUE(event.flag);
    EXPECT_FALSE(event.internalTimestamp);
    // Version and variant together mark a uuid made from random bits, as opposed to one left at
    // zero.
    EXPECT_EQ(event.uuid.version(), boost::uuids::uuid::version_random_number_based);
    EXPECT_EQ(event.uuid.variant(), boost::uuids::uuid::variant_rfc_4122);

    MachineDataEvent noProcess(kTime);
    EXPECT_EQ(noProcess.process, nullptr);
    EXPECT_EQ(noProcess.uuid.version(), boost::uuids::uuid::version_random_number_based);
}

// Events made on one thread and events made on another must not get the same uuid, as could happen
// if each thread started its generator from the same seed.
TEST(BaseEvent, UuidsDifferBetweenEventsAndThreads)
{
    ProcessEvent first(nullptr, kTime);
    ProcessEvent second(nullptr, kTime);
    EXPECT_NE(first.uuid, second.uuid);

    boost::uuids::uuid other{};
    // Joining at once makes it valid to read the uuid written by the thread.
    std::thread([&] { other = ProcessEvent(nullptr, kTime).uuid; }).join();
    EXPECT_NE(other, first.uuid);
    EXPECT_NE(other, second.uuid);
}

TEST(BaseEvent, CloneIsTheSameEventAndSharesTheProcess)
{
    auto process = std::make_shared<ProcessInfo>();
    RegistryEvent event(process, kTime);
    event.id = 42;
    event.clientId = 7;
    event.flag = false;
    event.internalTimestamp = kTime + utils::Ticks{5};
    event.type = 36;
    event.registryKey = FileTarget(PrefixedPath(11, u"software\\key"));
    event.registryValue = RegistryValue{3, std::vector<std::uint8_t>{1, 2, 3}};

    EventPtr clone = event.clone();
    // The three owners are the local pointer, the event and the clone; after the clone is reset,
    // two remain.
    EXPECT_EQ(process.use_count(), 3);
    // The cast to a reference throws if the clone is of another class, so it also checks that
    // clone() keeps the concrete type.
    auto& copy = dynamic_cast<RegistryEvent&>(*clone);
    EXPECT_EQ(copy.id, 42);
    EXPECT_EQ(copy.clientId, 7);
    EXPECT_EQ(copy.timestamp, kTime);
    EXPECT_FALSE(copy.flag);
    EXPECT_EQ(copy.internalTimestamp, event.internalTimestamp);
    EXPECT_EQ(copy.uuid, event.uuid);
    EXPECT_EQ(copy.process, process);
    EXPECT_EQ(copy.type, 36);
    EXPECT_EQ(copy.registryKey.path.relativePath(), u"software\\key");
    ASSERT_TRUE(copy.registryValue);
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(copy.registryValue->value), (std::vector<std::uint8_t>{1, 2, 3}));

    // Each lives on without the other.
    event.registryValue.reset();
    EXPECT_TRUE(copy.registryValue);
    clone.reset();
    EXPECT_EQ(process.use_count(), 2);
}

// Clones one event of each sample class 20 times over. The samples are freed at the end of each
// round while their clones stay in the vector, so a clone that depended on its source would show
// up here.
TEST(BaseEvent, ClonesReturnEveryByteToTheEventMemory)
{
    auto process = std::make_shared<ProcessInfo>();
    const auto before = eventBytes();
    {
        std::vector<EventPtr> kept;
        for (int round = 0; round < 20; ++round)
        {
            for (auto& [slot, event] : eventsamples::oneOfEachClass(process))
            {
                kept.push_back(event->clone());
            }
        }
        EXPECT_GT(eventBytes() - before, 0);
        // A shared owner keeps the clone's own deleter.
        std::shared_ptr<BaseEvent> shared = std::move(kept.back());
        // Removes the slot whose pointer was moved into the shared owner.
        kept.pop_back();
    }
    EXPECT_EQ(eventBytes(), before);
}

// The event memory draws from the process's default resource; one that is out of memory makes
// clone fail cleanly.
class ExhaustedResource : public std::pmr::memory_resource
{
    // Every request fails, so there is never a block to give back and do_deallocate can stay
    // empty.
    void* do_allocate(std::size_t, std::size_t) override { throw std::bad_alloc(); }
    void do_deallocate(void*, std::size_t, std::size_t) override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// A failed clone must drop the share it may have taken in the process: the count stays at 2, for
// the local pointer and the event. The source keeps its host name, and the byte count does not
// move.
TEST(BaseEvent, CloneWithoutMemoryThrowsAndLeavesTheEventAlone)
{
    auto process = std::make_shared<ProcessInfo>();
    TcpIpEvent event(process, kTime, 12, u"host.example");
    const auto before = eventBytes();
    ExhaustedResource exhausted;
    // The exhausted resource is the default for the clone call alone. It lives on this stack and
    // refuses all requests, so the former one has to be back before the test goes on.
    auto* previous = std::pmr::set_default_resource(&exhausted);
    EXPECT_THROW((void)event.clone(), std::bad_alloc);
    std::pmr::set_default_resource(previous);
    EXPECT_EQ(process.use_count(), 2);
    EXPECT_EQ(event.hostName, u"host.example");
    EXPECT_EQ(eventBytes(), before);
}

// Comparing the pointers, not the contents, shows that the clone refers to the same object instead
// of a copy.
TEST(BaseEvent, MetadataAndTargetProcessAreSharedByClones)
{
    auto target = std::make_shared<ProcessInfo>();
    OpenProcessEvent open(nullptr, kTime);
    open.targetProcess = target;
    auto openClone = open.clone();
    EXPECT_EQ(dynamic_cast<OpenProcessEvent&>(*openClone).targetProcess, target);

    MetadataEvent metadata(kTime, da::makeSharedModuleMetadata(da::ModuleMetadata(utils::UniqueModuleIdentifier{})),
                           FileTarget{}, 2);
    auto metadataClone = metadata.clone();
    EXPECT_EQ(dynamic_cast<MetadataEvent&>(*metadataClone).metadata, metadata.metadata);
    EXPECT_EQ(dynamic_cast<MetadataEvent&>(*metadataClone).pathSourceField, 2);
}

}  // namespace
