#include <gtest/gtest.h>

#include <memory_resource>
#include <optional>
#include <string>

#include "common/memory/PolymorphicAllocatorDeleter.h"
#include "events/model/ProcessEvent.h"
#include "events/stored/EventContainer.h"

namespace
{

events::EventPtr makeEvent(std::pmr::memory_resource& resource)
{
    return vqalloc::makePolymorphic<events::BaseEvent, events::ProcessEvent>(resource, nullptr, utils::TimePoint());
}

// The process list and the path map stay in step: each process once, in the order first named, and the
// first path reported for it wins.
TEST(EventContainerTest, ProcessesAreListedOnceAndTheirFirstPathWins)
{
    std::pmr::monotonic_buffer_resource resource;
    da::EventContainer container(resource);
    container.addProcessId(-1, events::PrefixedPath(0, u"c:\\ignored.exe"));
    container.addProcessId(7);
    container.addProcessId(5, events::PrefixedPath(0, u"c:\\first.exe"));
    container.addProcessId(7, events::PrefixedPath(0, u"c:\\late.exe"));
    container.addProcessId(5, events::PrefixedPath(0, u"c:\\second.exe"));

    EXPECT_EQ(std::vector<std::int64_t>(container.processIds().begin(), container.processIds().end()),
              (std::vector<std::int64_t>{7, 5}));
    ASSERT_EQ(container.processPaths().size(), 2u);
    EXPECT_EQ(container.processPaths().at(5)->relativePath(), u"c:\\first.exe");
    EXPECT_EQ(container.processPaths().at(7)->relativePath(), u"c:\\late.exe");
}

TEST(EventContainerTest, AnEventIsAddedWithItsRelatedProcessAndAnAbsentOneIsNot)
{
    std::pmr::monotonic_buffer_resource resource;
    da::EventContainer container(resource);
    EXPECT_FALSE(container.addEvent(events::EventPtr(), 3, 4));
    EXPECT_EQ(container.size(), 0u);
    EXPECT_TRUE(container.processIds().empty());

    EXPECT_TRUE(container.addEvent(makeEvent(resource), 3, 4));
    EXPECT_TRUE(container.addEvent(makeEvent(resource), 3, -1));
    ASSERT_EQ(container.size(), 2u);
    const auto& entry = container.entries().front();
    EXPECT_EQ(entry.processId, 3);
    EXPECT_EQ(entry.relatedProcessId, 4);
    EXPECT_EQ(entry.secondRelatedProcessId, -1);
    // The related process is registered without a path; the event's own is the row decoder's to register.
    EXPECT_EQ(std::vector<std::int64_t>(container.processIds().begin(), container.processIds().end()),
              (std::vector<std::int64_t>{4}));
    EXPECT_FALSE(container.processPaths().at(4).has_value());

    container.addToList(da::AdditionalDataList::DnsReplies, 1);
    EXPECT_EQ(container.list(da::AdditionalDataList::DnsReplies).size(), 1u);
    EXPECT_TRUE(container.list(da::AdditionalDataList::UsbMounts).empty());
}

}  // namespace
