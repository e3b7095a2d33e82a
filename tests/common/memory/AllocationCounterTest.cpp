/*
 * Checks the byte counters that belong to a tag type and are fed by allocators and strings using
 * that tag. A thread collects small amounts and applies them to the shared counter when they grow
 * large enough, when flushThreadPending is called, or when the thread ends. A test that needs an
 * exact value therefore flushes first, or ends the thread that did the work. The last tests cover
 * the names under which counters are reported and the heap use of tracked strings.
 */
#include "common/memory/AllocationCounter.h"
#include "common/memory/LoggingMemoryResource.h"
#include "common/memory/TrackedString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace
{

// Each tag type has a counter of its own, so tests with different tags do not disturb each other's
// numbers.
struct CountedTag
{
};
struct SharedTag
{
};
struct ThreadTag
{
};

TEST(AllocationCounter, HoldsBackLessThanAKilobytePerDirection)
{
    auto& resource = vqalloc::track::LoggingMemoryResource<CountedTag>::instance();
    auto& counter = vqalloc::track::AllocationCounter::of<CountedTag>();
    // Applies what this thread still holds, so that the steps below start from nothing pending.
    vqalloc::track::AllocationCounter::flushThreadPending();
    const auto before = counter.value();

    void* a = resource.allocate(1000, 8);
    // 1000 bytes are still held by the thread. The next 100 bring the amount to 1100, which is
    // enough to apply all of it at once.
    EXPECT_EQ(counter.value() - before, 0);
    void* b = resource.allocate(100, 8);
    EXPECT_EQ(counter.value() - before, 1100);

    resource.deallocate(a, 1000, 8);
    // Frees are held back in the same way: -1000 stays pending, so the counter is too high until
    // the second free makes it -1100.
    EXPECT_EQ(counter.value() - before, 1100);
    resource.deallocate(b, 100, 8);
    EXPECT_EQ(counter.value() - before, 0);
}

TEST(AllocationCounter, ReturnsToZeroOnceEverythingIsFreed)
{
    auto& counter = vqalloc::track::AllocationCounter::of<SharedTag>();
    {
        std::vector<std::shared_ptr<std::string>> kept;
        for (int i = 0; i < 100; ++i)
        {
            kept.push_back(
                std::allocate_shared<std::string>(vqalloc::track::LoggingAllocator<std::string, SharedTag>{}, "value"));
        }
        vqalloc::track::AllocationCounter::flushThreadPending();
        // The check is a lower bound because allocate_shared puts the string and its reference
        // counts in one block, which is larger than the string alone.
        EXPECT_GE(counter.value(), static_cast<std::int64_t>(100 * sizeof(std::string)));
    }
    // The frees at the end of the scope may leave a remainder pending, so the zero check needs
    // this flush.
    vqalloc::track::AllocationCounter::flushThreadPending();
    EXPECT_EQ(counter.value(), 0);
}

TEST(AllocationCounter, AmountsOfAnEndingThreadAreApplied)
{
    auto& resource = vqalloc::track::LoggingMemoryResource<ThreadTag>::instance();
    auto& counter = vqalloc::track::AllocationCounter::of<ThreadTag>();
    void* p = nullptr;
    // 200 bytes are too few to be applied by size, so the count can only arrive through the end of
    // the thread. join makes sure that has happened before the counter is read.
    std::thread([&] { p = resource.allocate(200, 8); }).join();
    EXPECT_EQ(counter.value(), 200);
    // The block is freed by a different thread than the one that allocated it. The amounts still
    // cancel, because the counter belongs to the tag and not to a thread.
    std::thread([&] { resource.deallocate(p, 200, 8); }).join();
    EXPECT_EQ(counter.value(), 0);
}

TEST(AllocationCounter, IsRegisteredOnceUnderItsTypeName)
{
    // Repeated calls must find the same counter, or the report would list the tag twice.
    vqalloc::track::AllocationCounter::of<CountedTag>();
    vqalloc::track::AllocationCounter::of<CountedTag>();
    auto entries = vqalloc::track::AllocationCounter::snapshot();
    auto matches = std::count_if(entries.begin(), entries.end(),
                                 [](const auto& e) { return e.first == "(anonymous namespace)::CountedTag"; });
    EXPECT_EQ(matches, 1);
    EXPECT_EQ(vqalloc::track::AllocationCounter::typeName(typeid(std::string)),
              "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >");
}

}  // namespace

namespace events
{
// Declared outside the anonymous namespace, which would otherwise become part of the reported
// name. The type of the same name in rules shows that just one of the two prefixes is removed.
struct ReportedTag
{
};
}  // namespace events

namespace rules
{
struct ReportedTag
{
};
}  // namespace rules

namespace
{

// The report keeps its names: the event model's namespace is not shown, the other namespaces are.
TEST(AllocationCounter, ReportNamesLeaveOutTheEventModelsNamespaceOnly)
{
    EXPECT_EQ(vqalloc::track::AllocationCounter::typeName(typeid(events::ReportedTag)), "ReportedTag");
    EXPECT_EQ(vqalloc::track::AllocationCounter::typeName(typeid(rules::ReportedTag)), "rules::ReportedTag");
}

}  // namespace

namespace
{

struct StringTag
{
};

TEST(AllocationCounter, TrackedStringsCountTheirHeapBlocks)
{
    auto& counter = vqalloc::track::AllocationCounter::of<StringTag>();
    vqalloc::track::AllocationCounter::flushThreadPending();
    const auto before = counter.value();
    {
        // 499 units and the terminator: a 1000-byte block.
        vqalloc::track::TrackedU16String<StringTag> first(499, u'x');
        EXPECT_EQ(counter.value() - before, 0);
        // 49 units and the terminator: 100 bytes more, and the thread's amount is applied.
        vqalloc::track::TrackedU16String<StringTag> second(49, u'y');
        EXPECT_EQ(counter.value() - before, 1100);
        // Short text stays inside the string object and costs nothing.
        vqalloc::track::TrackedU16String<StringTag> small(u"abc");
        // Without the flush, a small amount charged for the short string could stay pending and
        // the check below would miss it.
        vqalloc::track::AllocationCounter::flushThreadPending();
        EXPECT_EQ(counter.value() - before, 1100);
    }
    // By now the strings are destroyed, and their 1100 bytes have to be given back in full.
    vqalloc::track::AllocationCounter::flushThreadPending();
    EXPECT_EQ(counter.value(), before);
}

}  // namespace
