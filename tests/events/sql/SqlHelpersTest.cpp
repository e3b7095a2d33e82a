/*
 * Exercises the SQL helpers in two groups. The plain tests cover text functions: version parsing,
 * pattern escaping and the recovery-model comparison. The fixture tests run against a real MariaDB
 * and cover temporary tables, statements that run at scope end, tolerated duplicate keys,
 * parameter binding and the settings checks. Several of these helpers do their work in a
 * destructor, so the inner scopes and reset() calls are the moments under test, and failures there
 * are observed through the recording reporter rather than as exceptions.
 */
#include "events/sql/ScopedStatement.h"
#include "events/sql/SqlText.h"
#include "events/sql/StatementParameters.h"
#include "events/sql/TempTableHandler.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/DbmsSettingsCheck.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

using namespace sql_common;

TEST(SqlTextTest, DottedVersions)
{
    // Empty parts are skipped, so in "5..7" the 7 becomes the minor number, while a part that is
    // not a number keeps its place as 0, as in "8.x.1". Values are cut to 16 bits: 70000 - 65536 =
    // 4464, and -1 becomes 65535.
    const struct
    {
        const char* text;
        DottedVersion expected;
    } cases[] = {
        {"8.0.32", {8, 0, 32, false}},
        {"10.5.8-MariaDB", {10, 5, 8, true}},
        {"10.11.6-MariaDB-0+deb12u1", {10, 11, 6, true}},
        {"5..7", {5, 7, 0, false}},
        {".5.7.", {5, 7, 0, false}},
        {"", {0, 0, 0, false}},
        {"70000.1", {4464, 1, 0, false}},
        {"8.x.1", {8, 0, 1, false}},
        {" 8.-1.3", {8, 65535, 3, false}},     // white space and a sign are read; low 16 bits kept
        {"3000000000.1.2", {0, 1, 2, false}},  // outside the signed 32-bit range
        {"8", {8, 0, 0, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseDottedVersion(c.text), c.expected) << c.text;
}

// MariaDB 10.11 is no MySQL 8.0.30: it has no innodb_redo_log_capacity.
TEST(SqlTextTest, RedoLogSettingByServer)
{
    EXPECT_FALSE(usesRedoLogCapacity(parseDottedVersion("10.11.6-MariaDB")));
    // 11.4.2 is above 8.0.30, so only the MariaDB mark can make this false; it must be recognised
    // in lower case too.
    EXPECT_FALSE(usesRedoLogCapacity(parseDottedVersion("11.4.2-mariadb-log")));
    EXPECT_FALSE(usesRedoLogCapacity(parseDottedVersion("8.0.29")));
    EXPECT_TRUE(usesRedoLogCapacity(parseDottedVersion("8.0.30")));
    EXPECT_TRUE(usesRedoLogCapacity(parseDottedVersion("8.4.0-log")));
    // Without the MariaDB suffix the number alone decides, which is why the suffix must survive
    // until parsing.
    EXPECT_TRUE(usesRedoLogCapacity(parseDottedVersion("10.11.6")));
}

TEST(SqlTextTest, LikePatternsAndRecoveryModel)
{
    // The escape character is @ and is doubled when it occurs itself. An opening bracket is
    // escaped, a closing one is not.
    EXPECT_EQ(escapeLikePattern("50%_1@2[3]"), "50@%@_1@@2@[3]");
    EXPECT_EQ(escapeLikePattern(""), "");
    // Multi-byte UTF-8 must pass through byte for byte.
    EXPECT_EQ(escapeLikePattern("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");

    for (const char* yes : {"Simple", "SIMPLE", "simple", "sImPlE"})
        EXPECT_TRUE(isSimpleRecoveryModel(yes)) << yes;
    // The comparison ignores case but nothing else: a trailing space or a missing letter is a
    // mismatch.
    for (const char* no : {"Simple ", "Full", "Bulk-logged", "", "Simpl"})
        EXPECT_FALSE(isSimpleRecoveryModel(no)) << no;
}

// The database and the driver are shared by the whole suite, while each test gets its own reporter
// and connection. Temporary tables therefore end with their test, but ordinary tables stay for
// later tests, so those need names of their own.
class SqlHelpersDbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("sqlhelpers");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse of the order of creation.
        driver.reset();
        database.reset();
    }
    void SetUp() override { connection = driver->createConnection(database->settings(), reporter, vqtest::realTime()); }

    // Returns the first column of the first row as text. SQL NULL comes back as the word "NULL",
    // so a query that may return that very text cannot use this helper.
    std::string scalar(const std::string& sql)
    {
        auto result = connection->createStatement()->executeQuery(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(result->next()) << sql;
        return result->isNull(0) ? "NULL" : result->getString(0);
    }

    // The braces are filled in by the helpers: "ids" goes through TEMP_TABLE to give "tmp_ids",
    // and that name goes into the other two texts, followed by the column list when the table is
    // created.
    static std::unique_ptr<dbc::SqlStatementsHandler> catalogue()
    {
        // The texts the temporary-table helpers need, in the MySQL dialect.
        return dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {
            "TEMP_TABLE": "tmp_{}",
            "TRUNCATE_TABLE": "TRUNCATE TABLE {}",
            "CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS": "CREATE TEMPORARY TABLE IF NOT EXISTS {} ({})"}})json");
    }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
    // Declared after the reporter it was created with, so it is destroyed first.
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::MariaDbDatabase> SqlHelpersDbTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> SqlHelpersDbTest::driver;

TEST_F(SqlHelpersDbTest, TemporaryTableIsEmptiedAndReused)
{
    const auto statements = catalogue();
    {
        auto table =
            createTempTable(reporter, "id INT NOT NULL, name VARCHAR(20)", *statements, "ids", *connection, true);
        EXPECT_EQ(table->tableName(), "tmp_ids");
        connection->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO tmp_ids VALUES (1, 'a'), (2, 'b')"));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM tmp_ids"), "2");
    }
    // Emptied, not dropped: the table is still there on this connection.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tmp_ids"), "0");
    {
        // IF NOT EXISTS finds the table of the first block and keeps it. The count of 1 below
        // shows that the two earlier rows are gone.
        auto again =
            createTempTable(reporter, "id INT NOT NULL, name VARCHAR(20)", *statements, "ids", *connection, true);
        connection->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO tmp_ids VALUES (3, 'c')"));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM tmp_ids"), "1");
    }
    // The last argument decides whether the name goes through TEMP_TABLE; with false it is used as
    // given.
    auto plain = createTempTable(DummyIReporting::instance(), "id INT", *statements, "undecorated", *connection, false);
    EXPECT_EQ(plain->tableName(), "undecorated");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM undecorated"), "0");
    EXPECT_TRUE(reporter.lines().empty());

    // A name from anywhere else never becomes part of the statement.
    EXPECT_THROW(createTempTable(reporter, "id INT", *statements, "x; DROP TABLE y", *connection, true),
                 std::invalid_argument);
}

TEST_F(SqlHelpersDbTest, CleanupOnALostConnectionIsLoggedAndSwallowed)
{
    const auto statements = catalogue();
    auto table = createTempTable(reporter, "id INT", *statements, "lost", *connection, true);
    // The first member tells whether the id is known, the second is the id itself.
    const auto id = connection->connectionId();
    ASSERT_TRUE(id.first);
    // Sent outside the connection under test, whose session ends without the client side having
    // closed it.
    vqtest::MariaDbDatabase::queryServer("KILL " + std::to_string(id.second));
    // Destroying the table runs the TRUNCATE on the dead session. An exception leaving a
    // destructor would normally end the program, so the failure must be swallowed and logged.
    EXPECT_NO_THROW(table.reset());
    // The table went with its session: nothing an operator must act on, so the line is for a debugging reader.
    const auto levelOf = [](const vqtest::RecordingReporter& sink, const std::string& fragment) {
        for (const auto& [level, text] : sink.lines())
            if (text.find(fragment) != std::string::npos)
                return level;
        // Marks that no line matched.
        return -1;
    };
    EXPECT_EQ(levelOf(reporter, "TRUNCATE TABLE"), Debug) << "the failing statement is part of the log line";

    // Any other failure of the clean-up is an error.
    vqtest::RecordingReporter quiet;
    // The first connection was killed, so a live one is needed. It has its own reporter, which
    // keeps its lines apart from those of the clean-up.
    auto fresh = driver->createConnection(database->settings(), quiet, vqtest::realTime());
    vqtest::RecordingReporter cleanup;
    auto dropped = createTempTable(cleanup, "id INT", *statements, "lost", *fresh, true);
    // Removing the table behind the helper's back makes its TRUNCATE fail while the session is
    // alive, which is the case that must be logged as Error and not as Debug.
    fresh->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "DROP TEMPORARY TABLE tmp_lost"));
    EXPECT_NO_THROW(dropped.reset());
    EXPECT_EQ(levelOf(cleanup, "TRUNCATE TABLE"), Error);
}

TEST_F(SqlHelpersDbTest, ScopedStatementRunsOnceAtTheEnd)
{
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TABLE IF NOT EXISTS scoped_marks (id INT)"));
    {
        // Construction must not run the statement: the count is still 0 inside the block and
        // becomes 1 once the guard is destroyed.
        ScopedStatement guard(reporter, *connection,
                              dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO scoped_marks VALUES (1)"));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM scoped_marks"), "0");
    }
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM scoped_marks"), "1");
    {
        // The function does not exist, so the statement fails when the block ends. The failure
        // must reach the reporter and not leave the destructor.
        ScopedStatement failing(
            reporter, *connection,
            dbc::SqlRequest(dbc::sqlStatement<"DROP_FUNCTION">(), "DROP FUNCTION no_such_function"));
    }
    EXPECT_TRUE(reporter.contains("no_such_function"));
}

TEST_F(SqlHelpersDbTest, DuplicateKeysAreToleratedOtherErrorsAreNot)
{
    connection->createStatement()->execute(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "CREATE TABLE IF NOT EXISTS unique_ids (id INT PRIMARY KEY)"));
    auto insert = [&] {
        connection->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO unique_ids VALUES (7)"));
    };
    EXPECT_NO_THROW(runIgnoringDuplicateKey(insert));
    // The second insert of 7 violates the primary key. It is swallowed, and the count below stays
    // at 1.
    EXPECT_NO_THROW(runIgnoringDuplicateKey(insert));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM unique_ids"), "1");
    // A missing table is a different error, so it must still reach the caller.
    EXPECT_THROW(runIgnoringDuplicateKey([&] {
                     connection->createStatement()->execute(
                         dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO no_such_table VALUES (1)"));
                 }),
                 dbc::SQLException);
}

TEST_F(SqlHelpersDbTest, ModuleHashesAreBoundAsBytesOrNull)
{
    // Eight placeholders: 0 is a plain number, 1 to 3 take the first identifier, 4 to 6 the
    // second, and 7 is plain again.
    auto statement = connection->prepareStatement(dbc::SqlRequest(
        dbc::sqlStatement<"MISC">(), "SELECT ?, HEX(?), HEX(?), HEX(?), ? IS NULL, HEX(?), HEX(?), HEX(?)"));
    statement->setInt32(0, 42);
    utils::UniqueModuleIdentifier sha1Only;
    sha1Only.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    sha1Only.sha1->fill(0xAB);
    // Passed by reference and advanced by each call. One identifier takes three places, SHA-256
    // once and SHA-1 twice, so the position goes from 1 to 4 to 7.
    std::uint32_t position = 1;
    bindModuleHashParameters(*statement, sha1Only, position);
    EXPECT_EQ(position, 4u);
    utils::UniqueModuleIdentifier both;
    both.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
    both.sha256->fill(0x01);
    both.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
    both.sha1->fill(0x02);
    bindModuleHashParameters(*statement, both, position);
    EXPECT_EQ(position, 7u);
    // Position 7 is where the second call stopped, so this proves that a caller can go on binding
    // from there.
    statement->setInt32(7, 0);
    auto result = statement->executeQuery();
    ASSERT_TRUE(result->next());
    EXPECT_EQ(result->getString(0), "42");
    // The first identifier has no SHA-256; it is bound as NULL, and HEX of NULL is NULL.
    EXPECT_TRUE(result->isNull(1));
    std::string sha1Hex;
    // A SHA-1 digest has 20 bytes, so its hex text has 40 digits.
    for (int i = 0; i < 20; ++i)
        sha1Hex += "AB";
    EXPECT_EQ(result->getString(2), sha1Hex);
    EXPECT_EQ(result->getString(3), sha1Hex);
    EXPECT_EQ(result->getString(4), "0");  // the SHA-256 of the second identifier is there
    std::string secondSha1Hex;
    for (int i = 0; i < 20; ++i)
        secondSha1Hex += "02";
    EXPECT_EQ(result->getString(5), secondSha1Hex);
    EXPECT_EQ(result->getString(6), secondSha1Hex);
}

TEST_F(SqlHelpersDbTest, OptionalTextIsCutWithoutSplittingAPair)
{
    auto statement =
        connection->prepareStatement(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT ?, CHAR_LENGTH(?) IS NULL"));
    // The limit counts UTF-16 units, and the emoji takes two. After 99 letters it would fill units
    // 100 and 101, so it is dropped whole and 99 units remain; after 98 letters it ends exactly at
    // 100 and stays.
    const struct
    {
        std::optional<std::u16string> text;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {std::u16string(99, u'a') + u"\U0001F600", 100, std::string(99, 'a')},
        {std::u16string(98, u'a') + u"\U0001F600", 100, std::string(98, 'a') + "\xF0\x9F\x98\x80"},
        {std::u16string(u"short"), 200, "short"},
        {std::u16string(300, u'x'), 256, std::string(256, 'x')},
        {std::nullopt, 100, "NULL"},
    };
    for (const auto& c : cases)
    {
        bindTruncatedOptionalWString(*statement, 0, c.text, c.limit);
        // The same text is bound again so that the second column can tell a real NULL from a text
        // that merely reads "NULL".
        bindTruncatedOptionalWString(*statement, 1, c.text, c.limit);
        auto result = statement->executeQuery();
        ASSERT_TRUE(result->next());
        EXPECT_EQ(result->isNull(0) ? "NULL" : result->getString(0), c.expected);
        EXPECT_EQ(result->getBool(1), !c.text.has_value());
    }
}

// The settings check of the running MariaDB, with the version read from the server itself: every
// setting can be read, and the redo log is judged by innodb_log_file_size.
TEST_F(SqlHelpersDbTest, MariaDbIsCheckedWithItsOwnLogSetting)
{
    const DottedVersion version = parseDottedVersion(scalar("SELECT VERSION()"));
    ASSERT_TRUE(version.mariaDb);
    EXPECT_GE(version.major, 10);
    // The catalogue that is shipped, not the small one of this fixture, because the check needs
    // its own statements.
    auto statements = vqtest::shippedMySqlCatalogue();
    std::vector<dbc::DbmsSettingWarning> warnings;
    EXPECT_TRUE(dbc::verifyMySqlSettings(reporter, *connection, *statements, warnings,
                                         dbc::DbmsVersion{version.major, version.minor, version.patch},
                                         version.mariaDb));
    EXPECT_FALSE(reporter.contains("Unable to get setting"));
    // Other warnings depend on how the server is set up and are allowed. The name is turned into a
    // string so that its characters are compared, not pointers.
    EXPECT_TRUE(std::none_of(warnings.begin(), warnings.end(), [](const dbc::DbmsSettingWarning& w) {
        return std::string(w.name) == "innodb_redo_log_capacity";
    }));
}

// The SQL Server recovery-model check, with a result set that stands in for sys.databases.
TEST_F(SqlHelpersDbTest, RecoveryModelCheck)
{
    connection->createStatement()->execute(dbc::SqlRequest(
        dbc::sqlStatement<"MISC">(), "CREATE TABLE IF NOT EXISTS recovery (name VARCHAR(20), model VARCHAR(20))"));
    // The dialect is SQL Server's, but the statement runs on MariaDB: GET_VARIABLE is replaced by
    // a query on the table above, with the setting's name put between the quotes.
    const auto statements =
        dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MicrosoftSQL, R"json({"macros": {}, "statements": {
        "GET_VARIABLE": "SELECT model FROM recovery WHERE name = '{}'"}})json");
    const struct
    {
        const char* model;
        bool warned;
    } cases[] = {{"Simple", false}, {"SIMPLE", false}, {"simple", false}, {"Full", true}, {"Bulk-logged", true}};
    for (const auto& c : cases)
    {
        // The old row is deleted first, so that the lookup finds one model only.
        database->query(std::string("DELETE FROM recovery; INSERT INTO recovery VALUES ('Recovery', '") + c.model +
                        "')");
        std::vector<dbc::DbmsSettingWarning> warnings;
        // The result says whether the setting could be read, not whether it is good: "Full" also
        // returns true and is reported through the warnings.
        EXPECT_TRUE(dbc::verifyMicrosoftSQLSettings(reporter, *connection, *statements, warnings)) << c.model;
        ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << c.model;
        if (c.warned)
        {
            EXPECT_EQ(warnings[0].category, 2);
            EXPECT_TRUE(warnings[0].flag);
            EXPECT_EQ(warnings[0].message, 12);
            EXPECT_STREQ(warnings[0].name, "Recovery");
        }
    }
    // With no row left the setting cannot be read, which is the case that returns false and is
    // logged.
    database->query("DELETE FROM recovery");
    std::vector<dbc::DbmsSettingWarning> warnings;
    EXPECT_FALSE(dbc::verifyMicrosoftSQLSettings(reporter, *connection, *statements, warnings));
    EXPECT_TRUE(reporter.contains("Unable to get setting of 'Recovery'"));
}

}  // namespace
