/*
 * Checks that an action history record reaches a real MariaDB table with every field in the right
 * column, and that its note is shortened safely. The fixture creates one database and one driver
 * for the whole suite, while each test opens its own connection and uses object ids of its own, so
 * rows left by one test don't disturb another. The last test calls the note conversion directly
 * and needs no database.
 */
#include "events/storage/ActionHistoryStorage.h"

#include "db/mysql/DriverImpl.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

#include <boost/uuid/string_generator.hpp>

#include <gtest/gtest.h>

namespace
{

class ActionHistoryStorageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("ahstore");
        // The primary key on objectid is what makes a second insert of the same record a
        // duplicate.
        database->query("CREATE TABLE ah (objectid BIGINT NOT NULL PRIMARY KEY, secondid BIGINT NOT NULL, "
                        "objecttype BIGINT UNSIGNED NOT NULL, ahoperation BIGINT NOT NULL, useruuid BINARY(16) NULL, "
                        "ahstatus INT NOT NULL, note VARCHAR(256) CHARACTER SET utf8mb4 NULL)");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation, so the driver is gone before the database it
        // was used with.
        driver.reset();
        database.reset();
    }

    // Reads one row as tab-separated text ending in a line feed. IFNULL turns NULL into readable
    // words, and HEX makes the binary UUID comparable. An unknown id gives no row.
    std::string row(std::int64_t objectId)
    {
        return database->query("SELECT objectid, secondid, objecttype, ahoperation, IFNULL(LOWER(HEX(useruuid)), "
                               "'no uuid'), ahstatus, IFNULL(note, 'no note') FROM ah WHERE objectid = " +
                               std::to_string(objectId));
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
    // The one statement under test, written against the test's own table.
    vqtest::FakeSqlStatementsHandler catalogue{
        {dbc::sqlStatement<"STORE_ACTION_HISTORY">(),
         "INSERT IGNORE INTO ah (objectid, secondid, objecttype, ahoperation, useruuid, ahstatus, note) VALUES (?, ?, "
         "?, ?, ?, ?, ?)"}};
};

std::unique_ptr<vqtest::MariaDbDatabase> ActionHistoryStorageTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> ActionHistoryStorageTest::driver;

// The numbers all differ, so two parameters bound in the wrong order would show up in the row.
TEST_F(ActionHistoryStorageTest, StoresEveryFieldInItsPlace)
{
    auto connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
    const auto user = boost::uuids::string_generator()("0ca0614c-f6d2-4948-b79c-597f9d8e4549");
    EXPECT_TRUE(events::storeActionHistoryRecord(
        ah::ActionHistoryRecord(11, 22, 13, 110, 1, user, std::string("a note")), catalogue, *connection));
    // The 16 bytes are stored in the order of the text form, so the hex is the UUID without its
    // dashes.
    EXPECT_EQ(row(11), "11\t22\t13\t110\t0ca0614cf6d24948b79c597f9d8e4549\t1\ta note\n");

    // Without UUID and note: NULLs, and the short form's second id of -1.
    EXPECT_TRUE(events::storeActionHistoryRecord(ah::ActionHistoryRecord(12, 3, 60, 2, std::nullopt, std::nullopt),
                                                 catalogue, *connection));
    EXPECT_EQ(row(12), "12\t-1\t3\t60\tno uuid\t2\tno note\n");
}

TEST_F(ActionHistoryStorageTest, NoteIsCutTo256Utf16Units)
{
    auto connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
    ASSERT_TRUE(events::storeActionHistoryRecord(
        ah::ActionHistoryRecord(30, 9, 2, 0, std::nullopt, std::string(300, 'n')), catalogue, *connection));
    // The server compares the texts and answers 1 for equal, so the long note need not be fetched.
    EXPECT_EQ(database->query("SELECT note = REPEAT('n', 256) FROM ah WHERE objectid = 30"), "1\n");

    // U+1F600 takes units 256 and 257: cutting at 256 would split it, so 255 units stay.
    ASSERT_TRUE(events::storeActionHistoryRecord(
        ah::ActionHistoryRecord(31, 9, 2, 0, std::nullopt, std::string(255, 'n') + "\xF0\x9F\x98\x80"), catalogue,
        *connection));
    // The column counts characters, and 255 letters plus one emoji are 256 of them, which would
    // fit. The missing emoji therefore shows that the cut was made before the insert, by UTF-16
    // units.
    EXPECT_EQ(database->query("SELECT note = REPEAT('n', 255) FROM ah WHERE objectid = 31"), "1\n");
}

// INSERT IGNORE turns the duplicate key into zero affected rows instead of an error, and the
// function returns true just when the row was written.
TEST_F(ActionHistoryStorageTest, AnotherRowCountIsFalse)
{
    auto connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
    const ah::ActionHistoryRecord record(40, 9, 1, 0, std::nullopt, std::nullopt);
    EXPECT_TRUE(events::storeActionHistoryRecord(record, catalogue, *connection));
    // The key is taken: the server writes nothing and says so.
    EXPECT_FALSE(events::storeActionHistoryRecord(record, catalogue, *connection));
}

TEST(ActionHistoryNoteTest, CutsAndReplacements)
{
    EXPECT_EQ(events::actionHistoryNoteForStorage(std::string(256, 'a')).size(), 256u);
    EXPECT_EQ(events::actionHistoryNoteForStorage(std::string(257, 'a')).size(), 256u);
    // 254 letters plus a surrogate pair are exactly 256 units, so the pair stays whole. With one
    // letter more it would reach 257 and is dropped entirely, leaving 255.
    EXPECT_EQ(events::actionHistoryNoteForStorage(std::string(254, 'a') + "\xF0\x9F\x98\x80").size(), 256u);
    EXPECT_EQ(events::actionHistoryNoteForStorage(std::string(255, 'a') + "\xF0\x9F\x98\x80").size(), 255u);
    // A byte that is not valid UTF-8 becomes U+FFFD, and the text around it is kept.
    EXPECT_EQ(events::actionHistoryNoteForStorage("ok\xFFok"), u"ok\uFFFDok");
}

}  // namespace
