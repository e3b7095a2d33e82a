/*
 * Tests the pool that queues uploaded bundles per computer until they are processed. Bundles go in
 * through addBundle or addRestoredBundles and leave in order through popFrontBundle, while the
 * totals over all computers follow along. Besides its queue, a computer's record keeps the uuid of
 * the last bundle added, which is what isDuplicate compares with. The tests also cover how
 * computers are told apart, when parsed data is released, memory accounting and use from several
 * threads.
 */
#include "events/ingestion/MachineBundlesPool.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/memory/AllocationCounter.h"
#include "common/utils/UuidText.h"

using events::EventsUploadBundle;
using events::IQueuedBundleParser;
using events::MachineBundlesPool;

namespace machine_bundles_pool_test
{

boost::uuids::uuid uuid(const char* text)
{
    return utils::parseUuid(std::string_view(text));
}

const auto kA = uuid("aaaaaaaa-0000-0000-0000-000000000001");
const auto kB = uuid("bbbbbbbb-0000-0000-0000-000000000002");
// The nil uuid means that a bundle has no id: it is accepted by addBundle but is not reported as a
// duplicate.
const boost::uuids::uuid kNil{};

// Counts releaseBundle calls in an integer shared with the test, which can still read it while the
// pool owns the parser.
struct CountingParser : IQueuedBundleParser
{
    explicit CountingParser(std::shared_ptr<int> releases) : releases(std::move(releases)) {}
    void releaseBundle() override { ++*releases; }
    std::shared_ptr<int> releases;
};

// Builds a queue entry whose bundle holds exactly the given number of bytes, so that tests can
// predict the pool's totals and recognise a bundle by its size. Without a parser argument the
// entry has none.
MachineBundlesPool::ScheduledBundle entry(const utils::MachineKey& machine, std::size_t size,
                                          std::unique_ptr<IQueuedBundleParser> parser = nullptr)
{
    const std::string body(size, 'x');
    return {std::make_unique<EventsUploadBundle>(machine, nullptr, body.data(), body.size(), utils::TimePoint{}),
            std::move(parser)};
}

std::pair<std::uint64_t, std::uint64_t> totals(const MachineBundlesPool& pool)
{
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    pool.getTotalBundlesStorageSizeAndCount(&size, &count);
    return {size, count};
}

// Must stay below kA: constants of one source file are initialised in the order they are written,
// and this one copies kA.
const utils::MachineKey pc{u"pc", kA};

// The result of addBundle tells whether the computer's queue was empty before the call, so only
// the first of the three adds returns true. The sizes 10, 20 and 30 add up to 60 bytes in 3
// bundles.
TEST(MachineBundlesPoolTest, AddReportsAnEmptyQueueAndPopKeepsOrderAndTotals)
{
    MachineBundlesPool pool;
    EXPECT_EQ(totals(pool), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    EXPECT_TRUE(pool.addBundle(pc, entry(pc, 10), kA));
    EXPECT_FALSE(pool.addBundle(pc, entry(pc, 20), kB));
    EXPECT_FALSE(pool.addBundle(pc, entry(pc, 30), kNil));
    EXPECT_TRUE(pool.hasBundles(pc));
    EXPECT_EQ(totals(pool), std::make_pair(std::uint64_t{60}, std::uint64_t{3}));

    for (std::uint64_t size : {10, 20, 30})
    {
        auto front = pool.popFrontBundle(pc);
        ASSERT_TRUE(front.bundle);
        EXPECT_EQ(front.bundle->size(), size);
    }
    EXPECT_FALSE(pool.hasBundles(pc));
    EXPECT_EQ(totals(pool), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    // A drained queue counts as empty again, although the computer is already known.
    EXPECT_TRUE(pool.addBundle(pc, entry(pc, 1), kA));
}

// Looking up a computer must not create a record for it; only lockOrCreateMachine does that here.
// Afterwards lockMachine finds the record even though its queue has no bundles.
TEST(MachineBundlesPoolTest, PopOfUnknownOrEmptyComputerCreatesNothing)
{
    MachineBundlesPool pool;
    auto none = pool.popFrontBundle(pc);
    EXPECT_FALSE(none.bundle);
    EXPECT_FALSE(none.parser);
    EXPECT_FALSE(pool.lockMachine(pc));
    EXPECT_FALSE(pool.hasBundles(pc));
    {
        auto created = pool.lockOrCreateMachine(pc);
        EXPECT_TRUE(created);
    }
    EXPECT_FALSE(pool.popFrontBundle(pc).bundle);
    EXPECT_TRUE(pool.lockMachine(pc));
}

// Only the uuid added last is remembered. After kA and then kB, kA no longer counts as a
// duplicate, and popping both bundles does not make the pool forget kB.
TEST(MachineBundlesPoolTest, Duplicates)
{
    MachineBundlesPool pool;
    EXPECT_FALSE(pool.isDuplicate(pc, kA));  // unknown computer
    pool.addBundle(pc, entry(pc, 1), kA);
    struct Case
    {
        boost::uuids::uuid candidate;
        bool duplicate;
    };
    for (const auto& c : std::vector<Case>{{kA, true}, {kB, false}, {kNil, false}})
        EXPECT_EQ(pool.isDuplicate(pc, c.candidate), c.duplicate);

    pool.addBundle(pc, entry(pc, 1), kB);
    EXPECT_FALSE(pool.isDuplicate(pc, kA));  // no longer the most recent
    EXPECT_TRUE(pool.isDuplicate(pc, kB));
    pool.popFrontBundle(pc);
    pool.popFrontBundle(pc);
    EXPECT_TRUE(pool.isDuplicate(pc, kB));  // outlives the queue
    // A bundle without an id still replaces the remembered uuid, so kB stops being a duplicate as
    // well.
    pool.addBundle(pc, entry(pc, 1), kNil);
    EXPECT_FALSE(pool.isDuplicate(pc, kNil));
    EXPECT_FALSE(pool.isDuplicate(pc, kB));
}

// Restored bundles go behind those already queued and leave the remembered uuid alone. They are
// built with an explicit size instead of a body, and that size counts: 5 + 6 + 7 for one computer
// and 8 for the other give 26 bytes in 4 bundles.
TEST(MachineBundlesPoolTest, RestoredBundlesQueueBehindAndKeepTheLastUuid)
{
    MachineBundlesPool pool;
    const utils::MachineKey other{u"other", {}};
    pool.addBundle(pc, entry(pc, 5), kA);
    MachineBundlesPool::RestoredBundles restored;
    for (std::size_t size : {6, 7})
        restored[pc].push_back(
            std::make_unique<EventsUploadBundle>(pc, nullptr, std::u16string(u"n"), utils::TimePoint{}, size));
    restored[other].push_back(
        std::make_unique<EventsUploadBundle>(other, nullptr, std::u16string(u"m"), utils::TimePoint{}, 8));
    pool.addRestoredBundles(std::move(restored));

    EXPECT_EQ(totals(pool), std::make_pair(std::uint64_t{26}, std::uint64_t{4}));
    EXPECT_TRUE(pool.isDuplicate(pc, kA));
    EXPECT_FALSE(pool.isDuplicate(other, kNil));
    for (std::uint64_t size : {5, 6, 7})
        EXPECT_EQ(pool.popFrontBundle(pc).bundle->size(), size);
    EXPECT_TRUE(pool.popFrontBundle(other).bundle->isRestored());
}

// Two keys without a uuid match by name, ignoring case. Once a uuid is present it decides: equal
// uuids match under different names, and a key with a uuid does not match one without.
TEST(MachineBundlesPoolTest, KeysFollowTheComputerIdentity)
{
    struct Case
    {
        utils::MachineKey first;
        utils::MachineKey second;
        bool same;
    };
    const std::vector<Case> cases{
        {{u"PC-One", {}}, {u"pc-one", {}}, true},
        {{u"pc", {}}, {u"pc", kA}, false},
        {{u"pc", kA}, {u"renamed", kA}, true},
        {{u"pc", kA}, {u"pc", kB}, false},
    };
    for (const auto& c : cases)
    {
        MachineBundlesPool pool;
        EXPECT_TRUE(pool.addBundle(c.first, entry(c.first, 1), kNil));
        // The second add returns false when it lands in the queue the first one filled, which
        // shows that both keys lead to the same computer.
        EXPECT_EQ(pool.addBundle(c.second, entry(c.second, 1), kNil), !c.same);
    }
}

// When a bundle is queued behind one that has a parser, that parser is told to release its data.
// The count goes from 0 to 1 on the second add and stays at 1 on the third, whose predecessor has
// no parser.
TEST(MachineBundlesPoolTest, QueueingBehindAParsedBundleReleasesItsData)
{
    MachineBundlesPool pool;
    auto releases = std::make_shared<int>(0);
    pool.addBundle(pc, entry(pc, 1, std::make_unique<CountingParser>(releases)), kNil);
    EXPECT_EQ(*releases, 0);
    pool.addBundle(pc, entry(pc, 1), kNil);
    EXPECT_EQ(*releases, 1);
    pool.addBundle(pc, entry(pc, 1), kNil);  // behind an entry without parser
    EXPECT_EQ(*releases, 1);
    auto front = pool.popFrontBundle(pc);
    EXPECT_TRUE(front.parser);  // the parser stays with its entry
}

// The records and their queues count under the record's type; all is given back with the pool.
TEST(MachineBundlesPoolTest, RecordMemoryIsCounted)
{
    auto& counter = vqalloc::track::AllocationCounter::of<MachineBundlesPool::ScheduledMachine>();
    // Allocations are first noted per thread and reach the shared value later, so this thread's
    // pending part is added to get an exact figure.
    const auto counted = [&] {
        const auto& pending = counter.threadPending();
        return counter.value() + pending.allocated - pending.released;
    };
    const std::int64_t before = counted();
    {
        MachineBundlesPool pool;
        for (int i = 0; i < 10; ++i)
            pool.addBundle(pc, entry(pc, 1), kNil);
        // A lower bound, since the containers may allocate more than the bare records and entries.
        EXPECT_GE(counted() - before, static_cast<std::int64_t>(sizeof(MachineBundlesPool::ScheduledMachine) +
                                                                10 * sizeof(MachineBundlesPool::ScheduledBundle)));
    }
    EXPECT_EQ(counted(), before);
}

// Four producers add 300 bundles each while one consumer pops, so 1200 must come out and the
// totals must return to zero. The consumer asks for "PC0" where the producer wrote "pc0", which
// works because keys without a uuid ignore case.
TEST(MachineBundlesPoolTest, ConcurrentProducersAndConsumers)
{
    MachineBundlesPool pool;
    constexpr int kComputers = 4;
    constexpr int kBundles = 300;
    std::atomic<int> popped{0};
    std::atomic<int> firstAdds{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> threads;
    for (int c = 0; c < kComputers; ++c)
    {
        threads.emplace_back([&, c] {
            const utils::MachineKey machine{u"pc" + std::u16string(1, static_cast<char16_t>(u'0' + c)), {}};
            for (int i = 0; i < kBundles; ++i)
                if (pool.addBundle(machine, entry(machine, 3), kNil))
                    ++firstAdds;
        });
    }
    threads.emplace_back([&] {
        // Looking at the totals as well as the flag lets the consumer drain what is left after the
        // producers have stopped.
        while (producing || totals(pool).second > 0)
            for (int c = 0; c < kComputers; ++c)
                if (pool.popFrontBundle(
                            utils::MachineKey{u"PC" + std::u16string(1, static_cast<char16_t>(u'0' + c)), {}})
                        .bundle)
                    ++popped;
    });
    // The producers are threads 0 to 3 and the consumer is the last one. The flag may fall only
    // after the producers are joined; otherwise the consumer could see an empty pool and leave too
    // early.
    for (int c = 0; c < kComputers; ++c)
        threads[c].join();
    producing = false;
    threads.back().join();
    EXPECT_EQ(popped.load(), kComputers * kBundles);
    // The first add for each computer finds an empty queue, which makes 4 the minimum. Each time
    // the consumer drains a queue between two adds, the number grows.
    EXPECT_GE(firstAdds.load(), kComputers);
    EXPECT_EQ(totals(pool), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

}  // namespace machine_bundles_pool_test
