/*
 * Fills a writer queue and a hash map and creates a reference statistics entry, all on one owner's
 * memory resource, and checks that the map's allocator reports that resource and that a new entry
 * starts at the lowest possible timestamp.
 */
#include "db/eventwriter/WriterCollections.h"

#include <gtest/gtest.h>

#include "db/eventwriter/ReferenceStatistics.h"

namespace
{

struct WriterCollectionsTestOwner
    : vqalloc::track::LoggingMemoryResourceContainer<vqalloc::ThresholdMonotonicBufferResource,
                                                     WriterCollectionsTestOwner>
{
    WriterCollectionsTestOwner() { createWorkerArena(*this); }
};

}  // namespace

TEST(WriterCollectionsTest, CollectionsAllocateFromTheArena)
{
    // Declared before the containers so that it is destroyed after them, since they use its memory
    // resource.
    WriterCollectionsTestOwner owner;
    WriterQueue<int> queue(owner.getMemoryResource());
    for (int i = 0; i < 200; ++i)
        queue.push_back(i);
    EXPECT_EQ(queue.size(), 200u);
    auto map = makeWriterHashCollection<WriterHashMap<int, int>>(owner.getMemoryResource());
    map[1] = 2;
    EXPECT_EQ(map.get_allocator().resource(), owner.getMemoryResource());
    ReferenceStatistics<int> statistics(owner.getMemoryResource());
    EXPECT_EQ(referenceStatisticsEntry(statistics, std::make_shared<int>(1)).maxTimestamp(),
              std::numeric_limits<std::int64_t>::min());
}
