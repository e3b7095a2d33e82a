// The binding and reading helpers of the incident statements, and the UUID lists of statement texts, on
// MariaDB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "db/access/HexLiteralList.h"
#include "db/access/IncidentStatementHelpers.h"
#include "db/access/ProcessUuid.h"
#include "support/SqlRequests.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// All sixteen bytes differ, so a swapped or shifted byte would show in the comparisons below.
const boost::uuids::uuid kRule = utils::parseUuid("0102030405060708090a0b0c0d0e0f10");

TEST_F(DataAccessTest, NameAndOptionalUuidBindTwoParametersAndANilUuidAsNull)
{
    query("DROP TABLE IF EXISTS helper_rows; CREATE TABLE helper_rows (at INT, name VARCHAR(64), id BINARY(16) NULL)");
    auto connection = connections.getConnection(1);
    auto insert = connection->prepareStatement(vqtest::misc("INSERT INTO helper_rows VALUES (?, ?, ?)"));
    for (const auto& [at, value] :
         std::vector<std::pair<int, da::NameAndOptionalUuid>>{{1, {"with rule", kRule}}, {2, {"without", {}}}, {3, {}}})
    {
        insert->setInt32(0, at);
        // Parameters count from 0 and the row number took the first. The helper moves index past
        // the two it binds, from 1 to 3, so a caller can go on binding from there.
        std::uint32_t index = 1;
        da::bindNameAndOptionalUuid(value, index, *insert);
        EXPECT_EQ(index, 3u);
        insert->executeUpdate();
    }
    // Row 3 was bound from a default value: its name is stored as an empty text, not as NULL,
    // while its nil UUID becomes NULL.
    EXPECT_EQ(query("SELECT at, name, HEX(id) FROM helper_rows ORDER BY at"),
              "1\twith rule\t0102030405060708090A0B0C0D0E0F10\n2\twithout\tNULL\n3\t\tNULL\n");
}

TEST_F(DataAccessTest, NullUuidColumnIsDerivedTheSameWayEveryTime)
{
    // Seconds times ten million gives steps of 100 nanoseconds. The LL suffixes keep the product,
    // about 1.8e16, in 64 bits.
    const std::int64_t ticks = 1'797'415'200LL * 10'000'000LL;
    std::array<std::uint8_t, 20> sha1{};
    sha1.fill(0xAB);
    auto connection = connections.getConnection(1);
    // Column 0 forces the derivation and column 1 holds the bytes of kRule, so one row serves both
    // paths.
    auto rows = connection->createStatement()->executeQuery(
        vqtest::misc("SELECT NULL, UNHEX('0102030405060708090A0B0C0D0E0F10')"));
    ASSERT_TRUE(rows && rows->next());
    const auto derived = da::readUuidOrMakeAlarmUuid(*rows, 0, ticks, sha1, 7, 4242);
    EXPECT_EQ(derived, da::deriveProcessUuid(ticks, sha1, 7, 4242));
    EXPECT_EQ(derived, da::readUuidOrMakeAlarmUuid(*rows, 0, ticks, sha1, 7, 4242));
    // A missing hash or another number in place of 7 has to change the result, so both take part
    // in the derivation.
    EXPECT_NE(derived, da::readUuidOrMakeAlarmUuid(*rows, 0, ticks, std::nullopt, 7, 4242));
    EXPECT_NE(derived, da::readUuidOrMakeAlarmUuid(*rows, 0, ticks, sha1, 8, 4242));
    EXPECT_EQ(da::readUuidOrMakeAlarmUuid(*rows, 1, ticks, sha1, 7, 4242), kRule) << "a stored UUID is kept";
}

TEST(HexLiteralList, UuidsAsUpperCaseLiteralsJoinedByCommas)
{
    EXPECT_EQ(da::formatHexLiteralList({}), "");
    EXPECT_EQ(da::formatHexLiteralList({kRule}), "0x0102030405060708090A0B0C0D0E0F10");
    // A nil UUID is written out as 32 zeros here, whereas the parameter binding above turns it
    // into NULL.
    EXPECT_EQ(da::formatHexLiteralList({kRule, boost::uuids::uuid{}}),
              "0x0102030405060708090A0B0C0D0E0F10,0x00000000000000000000000000000000");
}

}  // namespace
