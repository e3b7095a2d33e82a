/*
 * Checks how state records change the context in which later records of a bundle are read, and how
 * a container settles evaluation and database id questions. Each context test builds a
 * BundleContext from a start time and a flag, feeds it records through apply and reads the state
 * back. The order of calls matters there, because every check starts from what the earlier records
 * left behind. The container tests call static functions and pass in the bundle or the flags as
 * arguments.
 */
#include <string>

#include <gtest/gtest.h>

#include "events/schema/BundleContainer.h"
#include "events/schema/BundleContext.h"
#include "proto/pbEvents/pbEvents.pb.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

using bundle::BundleContainer;
using bundle::BundleContext;
using bundle::ProcessKey;
using Outcome = BundleContext::Outcome;

// No record below sets this value, so a base that was left alone can be told from one that was
// replaced.
constexpr std::int64_t kReaderTime = 123'456'789;

// Counts up from 0xA0, so 16 bytes are A0 to AF: the result is not nil, and bytes in a wrong order
// would show.
std::string uuidBytes(std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out.push_back(static_cast<char>(0xA0 + i));
    return out;
}

TEST(BundleContextTest, TimeBaseFollowsTheStateRecords)
{
    BundleContext context(kReaderTime, false);
    EXPECT_EQ(context.timeBase(), kReaderTime);

    // A tick is 100 ns: 1 s gives 10'000'000 ticks and 999 ns add 9, with the rest cut off, hence
    // 10'000'009.
    pbEvents::SetTimestampRecord time;
    time.mutable_timestamp()->set_seconds(1);
    time.mutable_timestamp()->set_nanos(999);
    EXPECT_EQ(context.apply(time), Outcome::Applied);
    EXPECT_EQ(context.timeBase(), 10'000'009);

    // A record with no time sets the base to 1970 and reading goes on.
    EXPECT_EQ(context.apply(pbEvents::SetTimestampRecord{}), Outcome::Reported);
    EXPECT_EQ(context.timeBase(), 0);

    // One interval before 1970 as a file time. Unlike the record with no time, this outcome stops
    // the walk.
    pbEvents::SetTimestampRecord beforeEpoch;
    beforeEpoch.set_value(116'444'735'999'999'999);
    EXPECT_EQ(context.apply(beforeEpoch), Outcome::EndsTheWalk);

    // 2^62 seconds do not fit 64 bits once turned into ticks. The refused record leaves the base
    // at the 0 set earlier.
    pbEvents::SetTimestampRecord huge;
    huge.mutable_timestamp()->set_seconds(std::int64_t{1} << 62);
    EXPECT_EQ(context.apply(huge), Outcome::Refused);
    EXPECT_EQ(context.timeBase(), 0);
}

TEST(BundleContextTest, ProcessKeyResetsPerWalkWhileTheTimeBaseStays)
{
    BundleContext context(kReaderTime, true);
    // The key is taken only as a pair: a pid without its unique identifier is reported and the key
    // stays at its default.
    pbEvents::SetProcessIdRecord onlyPid;
    onlyPid.set_pid(100);
    EXPECT_EQ(context.apply(onlyPid), Outcome::Reported);
    EXPECT_EQ(context.processKey(), ProcessKey{});

    pbEvents::SetProcessIdRecord both = onlyPid;
    both.set_processuniqueidentifier(42);
    EXPECT_EQ(context.apply(both), Outcome::Applied);
    EXPECT_EQ(context.processKey(), (ProcessKey{100, 42}));

    pbEvents::SetTimestampRecord time;
    time.mutable_timestamp()->set_seconds(5);
    context.apply(time);
    // Both the key and the time are set by now, so the two checks that follow show that a new walk
    // clears only the key.
    context.startWalk();
    EXPECT_EQ(context.processKey(), ProcessKey{});
    EXPECT_EQ(context.timeBase(), 50'000'000);
}

TEST(BundleContextTest, AlarmUuidGoesToTheNextAlarmOnly)
{
    BundleContext context(kReaderTime, false);
    EXPECT_TRUE(context.takeAlarmUuid().is_nil());

    pbEvents::SetAlarmUuidRecord set;
    set.set_alarmuuid(uuidBytes(16));
    EXPECT_EQ(context.apply(set), Outcome::Applied);
    // Taking the UUID also clears it, so the second take gives nil and one record marks a single
    // alarm.
    const auto first = context.takeAlarmUuid();
    EXPECT_EQ(std::string(first.begin(), first.end()), uuidBytes(16));
    EXPECT_TRUE(context.takeAlarmUuid().is_nil());

    // 15 bytes give the nil UUID; an absent field leaves the current one.
    context.apply(set);
    pbEvents::SetAlarmUuidRecord absent;
    EXPECT_EQ(context.apply(absent), Outcome::Ignored);
    EXPECT_FALSE(context.alarmUuid().is_nil());
    // A UUID of the wrong length is still applied: it replaces the one set above with nil instead
    // of leaving an outdated value for the next alarm.
    pbEvents::SetAlarmUuidRecord shortUuid;
    shortUuid.set_alarmuuid(uuidBytes(15));
    EXPECT_EQ(context.apply(shortUuid), Outcome::Applied);
    EXPECT_TRUE(context.alarmUuid().is_nil());
}

TEST(BundleContainerTest, EvaluationAndReevaluation)
{
    using Evaluation = BundleContainer::Evaluation;
    pbEvents::EventLog bundle;
    EXPECT_EQ(BundleContainer::evaluation(bundle, 7), Evaluation::NotEvaluated);
    bundle.mutable_eventsevaluatedwith()->set_rulesversion(7);
    EXPECT_EQ(BundleContainer::evaluation(bundle, 7), Evaluation::Current);
    // A stored version of 0 counts as current although it differs from 7, while 6 is outdated.
    bundle.mutable_eventsevaluatedwith()->set_rulesversion(0);
    EXPECT_EQ(BundleContainer::evaluation(bundle, 7), Evaluation::Current);
    bundle.mutable_eventsevaluatedwith()->set_rulesversion(6);
    EXPECT_EQ(BundleContainer::evaluation(bundle, 7), Evaluation::Outdated);

    struct Case
    {
        Evaluation evaluation;
        bool reevaluateOutdated;
        bool force;
        bool expected;
    };
    // Force leads to a new evaluation even for a current bundle. Without it, an outdated bundle
    // follows reevaluateOutdated, and one that was not evaluated needs no flag.
    const Case cases[] = {
        {Evaluation::NotEvaluated, false, false, true}, {Evaluation::Current, true, false, false},
        {Evaluation::Current, false, true, true},       {Evaluation::Outdated, true, false, true},
        {Evaluation::Outdated, false, false, false},    {Evaluation::Outdated, false, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BundleContainer::needsReevaluation(c.evaluation, c.reevaluateOutdated, c.force), c.expected)
            << static_cast<int>(c.evaluation) << c.reevaluateOutdated << c.force;
}

TEST(BundleContainerTest, DatabaseIdDropsOnlyForeignBundlesWhenOn)
{
    // The same message goes through an absent, an empty, an equal and a different id. Only the
    // last is dropped, and it too is kept once the switch is off.
    pbEvents::EventLog bundle;
    EXPECT_FALSE(BundleContainer::dropForDatabaseId(bundle, true, "own"));
    bundle.set_databaseid("");
    EXPECT_FALSE(BundleContainer::dropForDatabaseId(bundle, true, "own"));
    bundle.set_databaseid("own");
    EXPECT_FALSE(BundleContainer::dropForDatabaseId(bundle, true, "own"));
    bundle.set_databaseid("other");
    EXPECT_TRUE(BundleContainer::dropForDatabaseId(bundle, true, "own"));
    EXPECT_FALSE(BundleContainer::dropForDatabaseId(bundle, false, "own"));
}

}  // namespace
