#include <fstream>
#include <iterator>
#include <sstream>

#include "DataAccessFixture.h"
#include "common/utils/HexText.h"
#include "common/utils/UuidText.h"
#include "db/access/ActionHistoryDataAccess.h"
#include "db/access/ActionHistoryRows.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IActionHistoryData.h"
#include "db/bulk/MicrosoftSQLBulkSerializer.h"
#include "support/TempDir.h"

namespace
{

using datest::DataAccessTest;

class DataAccessAuditRecordsTest : public DataAccessTest
{
};

TEST_F(DataAccessAuditRecordsTest, MySqlStoresEveryRecordWithItsOrigin)
{
    auto data = make();
    auto connection = data.core().getConnection();
    EXPECT_TRUE(da::ActionHistoryDataAccess(data.sharedCore()).storeAuditRecords({}, connection.get(), 1));
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");

    const auto user = utils::parseUuid("00112233-4455-6677-8899-aabbccddeeff");
    std::string pairAtTheCut(255, 'b');
    pairAtTheCut += "\xF0\x9F\x98\x80tail";  // U+1F600 takes units 256 and 257
    const std::vector<ah::ActionHistoryRecord> records = {
        {1, -1, 5, 31, 0, user, std::string("kept")},
        {2, 7, 13, 90, 2, std::nullopt, std::nullopt},
        {3, -1, 0, 1, 0, std::nullopt, std::string()},
        {4, -1, 0, 1, 0, std::nullopt, std::string(300, 'a')},
        {5, -1, 0, 1, 0, std::nullopt, pairAtTheCut},
        {6, -1, 0, 1, 0, std::nullopt, std::string("it's; DROP TABLE action_history; --")},
    };
    EXPECT_TRUE(da::ActionHistoryDataAccess(data.sharedCore()).storeAuditRecords(records, connection.get(), 1));
    EXPECT_EQ(query("SELECT object_id, second_id, object_type, operation, status, COALESCE(HEX(user_uuid), 'NULL'), "
                    "note IS NULL, CHAR_LENGTH(note), origin FROM action_history ORDER BY object_id"),
              "1\t-1\t5\t31\t0\t00112233445566778899AABBCCDDEEFF\t0\t4\t1\n"
              "2\t7\t13\t90\t2\tNULL\t1\tNULL\t1\n"
              "3\t-1\t0\t1\t0\tNULL\t0\t0\t1\n"
              "4\t-1\t0\t1\t0\tNULL\t0\t256\t1\n"
              "5\t-1\t0\t1\t0\tNULL\t0\t255\t1\n"
              "6\t-1\t0\t1\t0\tNULL\t0\t35\t1\n");
    EXPECT_EQ(query("SELECT note FROM action_history WHERE object_id = 6"), "it's; DROP TABLE action_history; --\n");
}

TEST_F(DataAccessAuditRecordsTest, MySqlStoresLargeListsInBatches)
{
    auto data = make();
    auto connection = data.core().getConnection();
    std::vector<ah::ActionHistoryRecord> records;
    for (int i = 1; i <= 2500; ++i)
        records.emplace_back(i, 7, 30, 0, std::nullopt, std::nullopt);
    EXPECT_TRUE(da::ActionHistoryDataAccess(data.sharedCore()).storeAuditRecords(records, connection.get(), 0));
    EXPECT_EQ(query("SELECT COUNT(*), COUNT(DISTINCT object_id), MIN(object_id), MAX(object_id), SUM(origin) FROM "
                    "action_history"),
              "2500\t2500\t1\t2500\t0\n");
}

TEST_F(DataAccessAuditRecordsTest, CollectedRecordsAreStoredInTheirOwnTransaction)
{
    auto data = make();
    const auto user = utils::parseUuid("00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_TRUE(data.area<da::IActionHistoryData>()->storeCollectedAuditRecords({}, 1));
    const std::vector<ah::ActionHistoryRecord> records = {{10, 0, 31, 0, user, std::nullopt},
                                                          {11, 0, 30, 1, user, std::nullopt}};
    EXPECT_TRUE(data.area<da::IActionHistoryData>()->storeCollectedAuditRecords(records, 1));
    EXPECT_EQ(query("SELECT object_id, operation, status, origin FROM action_history ORDER BY object_id"),
              "10\t31\t0\t1\n11\t30\t1\t1\n");
}

// Expected bytes from Python: struct.pack('<q', ...) for the ids, one byte each for type, operation and
// status, a 2-byte length before the user's 16 bytes and before the UTF-16 note, 0xFFFF for a NULL note.
TEST(ActionHistoryRowsTest, StagedRowsInTheNativeBulkFormat)
{
    vqtest::TempDir dir;
    dbc::MicrosoftSQLBulkSerializer serializer;
    ASSERT_TRUE(serializer.openFile(dir.path()));
    const std::vector<ah::ActionHistoryRecord> records = {
        {0x0102030405060708, -1, 0x105, 31, 2, utils::parseUuid("00112233-4455-6677-8899-aabbccddeeff"),
         std::string("h\xC3\xA9")},
        {5, -1, 0, 1, 0, std::nullopt, std::nullopt},
    };
    EXPECT_TRUE(da::writeActionHistoryRows(&serializer, records, 1));
    ASSERT_TRUE(serializer.closeFile());
    std::ifstream in(serializer.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(utils::toHexString(bytes.data(), bytes.size(), false),
              "0807060504030201FFFFFFFFFFFFFFFF051F02100000112233445566778899AABBCCDDEEFF04006800E90001"
              "0500000000000000FFFFFFFFFFFFFFFF000100100000000000000000000000000000000000FFFF01");
}

}  // namespace
