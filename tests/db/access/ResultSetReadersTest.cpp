#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "db/access/DigestColumn.h"
#include "db/access/ResultSetReaders.h"
#include "support/SqlRequests.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

TEST_F(DataAccessTest, OptionalColumnsOfARow)
{
    auto connection = make()->getConnection();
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
    auto connection = make()->getConnection();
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

}  // namespace
