#include <gtest/gtest.h>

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

}  // namespace
