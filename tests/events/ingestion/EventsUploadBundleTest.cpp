/*
 * Checks an uploaded bundle in memory: its byte stream, the loading of a stored body on demand,
 * the result promised to a waiting upload, and the memory it accounts for. A bundle is built
 * either from received bytes, with the body present, or from a stored name, in which case the
 * first getStream loads the body from the storage. The result travels through a future that can be
 * taken once and is answered even if the bundle is destroyed unprocessed.
 */
#include "events/ingestion/EventsUploadBundle.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <ios>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/memory/AllocationCounter.h"
#include "common/utils/SystemTimeSource.h"
#include "events/ingestion/EventsBundleDataDiskStorage.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::EventsBundleDataDiskStorage;
using events::EventsUploadBundle;

namespace fs = std::filesystem;

namespace events_upload_bundle_test
{

// The iterators read the stream's buffer directly and do not set its end-of-file flag.
std::string readStream(std::istream& stream)
{
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The counter's value with what this thread still holds back.
std::int64_t countedBytes()
{
    auto& counter = vqalloc::track::AllocationCounter::of<EventsUploadBundle>();
    // Each thread batches its changes before adding them to the shared value, so a plain read
    // could lag behind. Only the calling thread's batch is added here, so bundles must be created
    // and destroyed on that thread.
    const auto& pending = counter.threadPending();
    return counter.value() + pending.allocated - pending.released;
}

class UploadBundleTest : public ::testing::Test
{
protected:
    vqtest::TempDir dir{"vq-bundle"};
    vqtest::RecordingReporter reporter;
    utils::SystemTimeSource time;
    EventsBundleDataDiskStorage storage{dir.path(), {{"UnprocessedEvents", true}}, reporter, true, time};
    const utils::MachineKey machine{u"pc", {}};
};

TEST_F(UploadBundleTest, FreshBundleReadsItsBytesFromTheStartEveryTime)
{
    const std::string bytes("ab\0cd", 5);
    EventsUploadBundle bundle(machine, &storage, bytes.data(), bytes.size(), time.now());
    EXPECT_EQ(bundle.size(), 5u);
    EXPECT_FALSE(bundle.isRestored());
    EXPECT_TRUE(bundle.tag().empty());
    EXPECT_TRUE(bundle.name().empty());
    EXPECT_LE(std::chrono::abs(utils::nowTicks() - bundle.receivedAt()), std::chrono::seconds(60));

    std::istream& first = bundle.getStream();
    EXPECT_EQ(readStream(first), bytes);
    // Needed to put the stream in a failed state, as readStream leaves the flags alone. The next
    // getStream then has to clear them as well as rewind.
    first.get();
    EXPECT_TRUE(first.eof());
    std::istream& second = bundle.getStream();
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(second.good());
    char c = 0;
    // Offset 3 is 'c' in "ab\0cd", so the zero byte counts as an ordinary character and seeking
    // works.
    second.seekg(3);
    second.get(c);
    EXPECT_EQ(c, 'c');
    EXPECT_EQ(readStream(bundle.getStream()), bytes);
}

TEST_F(UploadBundleTest, RestoredBundleLoadsFromStorageAndRetriesAfterAFailure)
{
    // 1,709,647,679 seconds and 6,543,210 ticks: the fraction shows that the receipt time is kept
    // exactly, not cut to seconds.
    const utils::TimePoint received(utils::Ticks(17096476796543210));
    EventsUploadBundle bundle(machine, &storage, u"pc/h/a.pbd", received, 7);
    EXPECT_TRUE(bundle.isRestored());
    EXPECT_EQ(bundle.tag(), "UnprocessedEvents");
    EXPECT_EQ(bundle.receivedAt(), received);
    EXPECT_FALSE(bundle.hasBody());

    // Nothing is stored under that name yet. The failed load must leave the bundle without a body,
    // so that the next call tries again instead of serving an empty stream.
    EXPECT_THROW(bundle.getStream(), std::ios_base::failure);
    EXPECT_FALSE(bundle.hasBody());

    storage.save("payload", "UnprocessedEvents", u"pc/h/a.pbd");
    EXPECT_EQ(readStream(bundle.getStream()), "payload");
    // Once loaded the body stays in memory.
    storage.remove("UnprocessedEvents", u"pc/h/a.pbd");
    EXPECT_EQ(readStream(bundle.getStream()), "payload");
}

TEST_F(UploadBundleTest, UnprocessedBundleReportsFalseToTheWaitingUpload)
{
    auto bundle = std::make_unique<EventsUploadBundle>(machine, &storage, "x", 1, time.now());
    std::future<bool> future = bundle->takeFuture();
    EXPECT_THROW(bundle->takeFuture(), std::future_error);
    // The lambda is mutable because reset changes its captured pointer. Destroying the bundle on
    // another thread must answer false; a promise simply dropped would make get throw instead.
    std::thread owner([moved = std::move(bundle)]() mutable { moved.reset(); });
    EXPECT_FALSE(future.get());
    owner.join();
}

TEST_F(UploadBundleTest, ResultIsSetOnce)
{
    EventsUploadBundle bundle(machine, &storage, "x", 1, time.now());
    std::future<bool> future = bundle.takeFuture();
    bundle.setResult(true);
    EXPECT_TRUE(bundle.isResultSet());
    EXPECT_TRUE(bundle.result());
    // The second attempt throws and must not alter the first result, neither in the bundle nor in
    // the future.
    EXPECT_THROW(bundle.setResult(false), std::future_error);
    EXPECT_TRUE(bundle.result());
    EXPECT_TRUE(future.get());
}

TEST_F(UploadBundleTest, MemoryAccounting)
{
    const std::int64_t before = countedBytes();
    {
        EventsUploadBundle small(machine, &storage, "0123456789", 10, time.now());
        // The bundle lives on the stack, so the count comes from the bundle itself and not from a
        // heap allocation. Ten bytes of body add nothing beyond the object's size.
        EXPECT_EQ(countedBytes() - before, static_cast<std::int64_t>(sizeof(EventsUploadBundle)));
    }
    EXPECT_EQ(countedBytes(), before);
    {
        const std::string big(1 << 20, 'x');
        EventsUploadBundle large(machine, &storage, big.data(), big.size(), time.now());
        // At least, not exactly, 1,048,576 bytes more than the object: the body's buffer may be
        // larger than its content.
        EXPECT_GE(countedBytes() - before, static_cast<std::int64_t>(sizeof(EventsUploadBundle) + (1 << 20)));
        large.releaseBody();
        EXPECT_EQ(countedBytes() - before, static_cast<std::int64_t>(sizeof(EventsUploadBundle)));
    }
    EXPECT_EQ(countedBytes(), before);
}

}  // namespace events_upload_bundle_test
