/*
 * Exercises a cache that keeps std::any values by session and name, on a clock that moves only
 * when a test advances it. put stores a value, returns whether the session was new and drops
 * expired entries; get returns an empty any when it has nothing to give, and its last argument
 * says whether stale entries are accepted. Staleness set by invalidateAll and expiry by age are
 * separate: the first keeps the value, the second removes it.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "support/FakeTimeSource.h"
#include "web/grid/SessionDataCache.h"

namespace session_cache_test
{

// One byte in each identifier is enough to tell keys apart: (7, 1) and (7, 2) share the session id
// and differ only in the user.
web::SessionKey sessionCacheKey(unsigned char sessionByte, unsigned char userByte)
{
    web::SessionKey key;
    key.sessionId.data[0] = sessionByte;
    boost::uuids::uuid user{};
    user.data[15] = userByte;
    key.userId = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>(user);
    return key;
}

// An empty result reads as -1, so a missing entry fails a comparison instead of throwing. No test
// may store -1, and a stored value must be exactly an int or any_cast throws.
int sessionCacheInt(const std::any& value)
{
    return value.has_value() ? std::any_cast<int>(value) : -1;
}

constexpr utils::Ticks kSessionCacheExpiry{utils::kTicksPerHour};

TEST(SessionDataCacheTest, UnknownSessionOrKeyGivesEmptyAndCreatesNothing)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "list", true).has_value());
    // The get above made no map for the session: the first put still reports a new session.
    EXPECT_TRUE(cache.put(sessionCacheKey(1, 1), "list", 5));
    EXPECT_FALSE(cache.put(sessionCacheKey(1, 1), "other", 6));
    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "missing", true).has_value());
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "list", false)), 5);
}

TEST(SessionDataCacheTest, SameSessionIdOfTwoUsersKeepsSeparateEntries)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    cache.put(sessionCacheKey(7, 1), "alarms", 10);
    // Stale entries are accepted here, so the empty result means there is no entry at all for the
    // second user.
    EXPECT_FALSE(cache.get(sessionCacheKey(7, 2), "alarms", true).has_value());
    EXPECT_TRUE(cache.put(sessionCacheKey(7, 2), "alarms", 20));
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(7, 1), "alarms", false)), 10);
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(7, 2), "alarms", false)), 20);
}

TEST(SessionDataCacheTest, StaleEntriesAreOnlyReturnedWhenAcceptedAndAPutFreshensOneKey)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    cache.put(sessionCacheKey(1, 1), "a", 1);
    cache.put(sessionCacheKey(1, 1), "b", 2);
    cache.put(sessionCacheKey(2, 1), "a", 3);
    // Marks the entries of all sessions as stale but keeps their values, as the reads with true
    // below show.
    cache.invalidateAll();

    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "a", false).has_value());
    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "b", false).has_value());
    EXPECT_FALSE(cache.get(sessionCacheKey(2, 1), "a", false).has_value());
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "a", true)), 1);
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(2, 1), "a", true)), 3);

    // Only "a" of this session becomes fresh again; "b" beside it stays stale and keeps its 2.
    cache.put(sessionCacheKey(1, 1), "a", 11);
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "a", false)), 11);
    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "b", false).has_value());
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "b", true)), 2);
}

TEST(SessionDataCacheTest, ExpiryDropsUntouchedEntriesAtTheNextPutOfAnySession)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    cache.put(sessionCacheKey(1, 1), "read", 1);
    cache.put(sessionCacheKey(1, 1), "untouched", 2);
    cache.put(sessionCacheKey(2, 1), "alone", 3);

    // Reads within the period keep an entry alive however long it lives in total.
    for (int step = 0; step < 4; ++step)
    {
        time.advance(kSessionCacheExpiry / 2);
        ASSERT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "read", false)), 1);
    }
    // No put yet: nothing was purged, however old.
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "untouched", false)), 2);
    // The read just above restarted the period of "untouched", so the clock must move a full
    // period and one tick more to expire it. By now "alone" is three periods and a tick old.
    time.advance(kSessionCacheExpiry + utils::Ticks(1));
    // "read" is past its period too, but a get does not purge; it returns the value and renews the
    // entry just before the put.
    ASSERT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "read", false)), 1);

    // A put for an unrelated session purges them all: "read" has age 0 and stays, the other two
    // are over the limit.
    cache.put(sessionCacheKey(3, 3), "trigger", 4);
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "read", false)), 1);
    EXPECT_FALSE(cache.get(sessionCacheKey(1, 1), "untouched", true).has_value());
    EXPECT_FALSE(cache.get(sessionCacheKey(2, 1), "alone", true).has_value());
    // The emptied session is gone: its next put reports it as new.
    EXPECT_TRUE(cache.put(sessionCacheKey(2, 1), "alone", 5));
}

// An entry goes only when its age is greater than the period: at exactly one hour it stays, while
// the test above loses one at an hour and a tick.
TEST(SessionDataCacheTest, AnEntryExactlyAtTheExpiryLimitStays)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    cache.put(sessionCacheKey(1, 1), "edge", 1);
    time.advance(kSessionCacheExpiry);
    // This put is what would purge; without it the read below would prove nothing.
    cache.put(sessionCacheKey(2, 2), "other", 2);
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "edge", false)), 1);
}

TEST(SessionDataCacheTest, PutReplacesTheValueAndValuesShareTheirObject)
{
    vqtest::FakeTimeSource time;
    web::SessionDataCache cache(kSessionCacheExpiry, time);
    auto first = std::make_shared<std::string>("first");
    cache.put(sessionCacheKey(1, 1), "list", first);
    cache.put(sessionCacheKey(1, 1), "other", 9);
    auto read = std::any_cast<std::shared_ptr<std::string>>(cache.get(sessionCacheKey(1, 1), "list", false));
    // The cache holds a shared_ptr, so a read hands out the same string and not a copy of its
    // text.
    EXPECT_EQ(read.get(), first.get());

    // Replacing swaps the pointer held under the key; the first string is not written to, so those
    // who still hold it keep its old text.
    cache.put(sessionCacheKey(1, 1), "list", std::make_shared<std::string>("second"));
    read = std::any_cast<std::shared_ptr<std::string>>(cache.get(sessionCacheKey(1, 1), "list", false));
    EXPECT_EQ(*read, "second");
    EXPECT_EQ(*first, "first");
    EXPECT_EQ(sessionCacheInt(cache.get(sessionCacheKey(1, 1), "other", false)), 9);
}

}  // namespace session_cache_test
