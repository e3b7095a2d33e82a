#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "db/access/DataAccessCore.h"
#include "db/access/DigestColumn.h"
#include "db/access/ResultSetReaders.h"
#include "support/SqlRequests.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

TEST_F(DataAccessTest, OptionalColumnsOfARow)
{
    auto connection = make().core().getConnection();
    auto rows = connection->createStatement()->executeQuery(vqtest::misc(
        "SELECT CAST(NULL AS DATETIME), CAST('1970-01-01 00:00:00' AS DATETIME), CAST('2026-12-16 10:20:30' AS "
        "DATETIME),"
        " CAST('1969-12-31 23:59:58' AS DATETIME), NULL, UNHEX('000102030405060708090A0B0C0D0E0F'), NULL, -12,"
        " _utf8mb4 'caf\xC3\xA9 \xF0\x9F\x98\x80'"));
    ASSERT_TRUE(rows->next());
    EXPECT_FALSE(da::getOptionalTimePoint(*rows, 0));
    EXPECT_FALSE(da::getOptionalTimePoint(*rows, 1)) << "the epoch means never";
    // 2026-12-16 10:20:30 UTC, as Python's calendar.timegm gives it.
    EXPECT_EQ(da::getOptionalTimePoint(*rows, 2), utils::TimePoint(utils::Ticks(1797416430LL * 10'000'000)));
    EXPECT_EQ(da::getOptionalTimePoint(*rows, 3), utils::TimePoint(utils::Ticks(-2LL * 10'000'000)));
    EXPECT_FALSE(da::getOptionalUuid(*rows, 4));
    const auto uuid = da::getOptionalUuid(*rows, 5);
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->data[0], 0);
    EXPECT_EQ(uuid->data[15], 15);
    EXPECT_FALSE(da::getOptionalInt(*rows, 6));
    EXPECT_EQ(da::getOptionalInt(*rows, 7), boost::optional<int>(-12));
    EXPECT_EQ(da::readWideStringColumn(*rows, 8), u"caf\u00E9 \U0001F600");
}

TEST_F(DataAccessTest, OptionalNumbersTimesAndDigestsOfARow)
{
    auto connection = make().core().getConnection();
    auto rows = connection->createStatement()->executeQuery(
        vqtest::misc("SELECT CAST(NULL AS SIGNED), -7, CAST(NULL AS UNSIGNED), 4000000000, CAST(NULL AS DATETIME),"
                     " CAST('2026-12-16 10:20:30' AS DATETIME), CAST(NULL AS BINARY(4)), UNHEX('0A0B0C0D')"));
    ASSERT_TRUE(rows->next());
    EXPECT_FALSE(da::getOptionalInt32(*rows, 0));
    EXPECT_EQ(da::getOptionalInt32(*rows, 1), std::optional<std::int32_t>(-7));
    EXPECT_FALSE(da::getOptionalUInt32(*rows, 2));
    EXPECT_EQ(da::getOptionalUInt32(*rows, 3), std::optional<std::uint32_t>(4000000000U)) << "above the signed range";
    EXPECT_FALSE(da::getOptionalDateTime(*rows, 4));
    const auto time = da::getOptionalDateTime(*rows, 5);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->tm_year, 126);
    EXPECT_EQ(time->tm_mon, 11);
    EXPECT_EQ(time->tm_mday, 16);
    EXPECT_EQ(time->tm_hour, 10);
    EXPECT_EQ(time->tm_min, 20);
    EXPECT_EQ(time->tm_sec, 30);
    using Digest = std::array<std::uint8_t, 4>;
    EXPECT_FALSE(da::getOptionalDigest<Digest>(*rows, 6));
    EXPECT_EQ(da::getOptionalDigest<Digest>(*rows, 7), std::optional<Digest>(Digest{0x0A, 0x0B, 0x0C, 0x0D}));
}

TEST_F(DataAccessTest, IdListsOfAGroupConcatColumn)
{
    auto connection = make().core().getConnection();
    // What GROUP_CONCAT gives, and texts that are not wholly numbers: such a piece is skipped, the rest kept.
    auto rows = connection->createStatement()->executeQuery(
        vqtest::misc("SELECT NULL, '', '7', (SELECT GROUP_CONCAT(n ORDER BY n) FROM (SELECT 3 AS n UNION SELECT 1"
                     " UNION SELECT 2) AS t), '3,x,5', '12abc,8', '4,,5,', '-6,99999999999,2147483647'"));
    ASSERT_TRUE(rows->next());
    using Ids = std::vector<std::int32_t>;
    EXPECT_EQ(da::readIdListColumn(*rows, 0), Ids{}) << "no row joined";
    EXPECT_EQ(da::readIdListColumn(*rows, 1), Ids{});
    EXPECT_EQ(da::readIdListColumn(*rows, 2), Ids{7});
    EXPECT_EQ(da::readIdListColumn(*rows, 3), (Ids{1, 2, 3}));
    EXPECT_EQ(da::readIdListColumn(*rows, 4), (Ids{3, 5}));
    EXPECT_EQ(da::readIdListColumn(*rows, 5), Ids{8}) << "a number with a tail is no id";
    EXPECT_EQ(da::readIdListColumn(*rows, 6), (Ids{4, 5}));
    EXPECT_EQ(da::readIdListColumn(*rows, 7), (Ids{-6, 2147483647})) << "out of range is skipped";
}

}  // namespace
