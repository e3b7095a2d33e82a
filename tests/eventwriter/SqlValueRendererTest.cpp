#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "db/mysql/DriverImpl.h"
#include "eventwriter/FileDirStatistics.h"
#include "eventwriter/IFileDirCache.h"
#include "eventwriter/NewUserReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/SqlRequests.h"
#include "tests/support/RealTime.h"

using events::RegistryValue;

namespace
{

using namespace sql_values;

const std::u16string kSqlValueRendererEmoji = u"\U0001F600";

std::u16string sqlValueRendererRepeat(char16_t unit, std::size_t count)
{
    return std::u16string(count, unit);
}

utils::TimePoint sqlValueRendererTicks(std::int64_t ticks)
{
    return utils::TimePoint(utils::Ticks(ticks));
}

// Expected lengths computed with Python: the longest prefix of whole code points whose UTF-16 length
// fits the limit.
TEST(SqlValueRenderer, CutsWideTextWithoutSplittingSurrogatePairs)
{
    struct Case
    {
        std::u16string text;
        std::size_t limit;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {sqlValueRendererRepeat(u'a', 300), 255, 255},
        {sqlValueRendererRepeat(u'a', 254) + kSqlValueRendererEmoji + sqlValueRendererRepeat(u'a', 44), 255, 254},
        {sqlValueRendererRepeat(u'a', 10), 0, 0},
        {sqlValueRendererRepeat(u'a', 10), 10, 10},
        {sqlValueRendererRepeat(u'a', 10), 11, 10},
        {sqlValueRendererRepeat(u'a', 255) + kSqlValueRendererEmoji, 256, 255},
        {sqlValueRendererRepeat(u'a', 255) + kSqlValueRendererEmoji, 257, 257},
        {kSqlValueRendererEmoji + kSqlValueRendererEmoji + kSqlValueRendererEmoji, 5, 4},
        {kSqlValueRendererEmoji + kSqlValueRendererEmoji + kSqlValueRendererEmoji, 6, 6},
        {sqlValueRendererRepeat(u'a', 16383) + kSqlValueRendererEmoji, 16384, 16383},
        {sqlValueRendererRepeat(u'a', 16385), 16384, 16384},
    };
    for (const auto& c : cases)
    {
        std::u16string text = c.text;
        eventwriter::truncateWideKeepingPairs(text, c.limit);
        EXPECT_EQ(text.size(), c.expected) << "limit " << c.limit << ", length " << c.text.size();
        EXPECT_EQ(text, c.text.substr(0, c.expected));
        EXPECT_EQ(truncatedKeepingPairs(c.text, c.limit).size(), c.expected);
    }
}

// Expected texts computed with Python's datetime from the whole seconds.
TEST(SqlValueRenderer, FormatsTimesAtWholeSecondsInUtc)
{
    EXPECT_EQ(formatTime(sqlValueRendererTicks(0)), "1970-01-01 00:00:00");
    // 13:45:09.9999999 is cut, not rounded up to 13:45:10.
    EXPECT_EQ(formatTime(sqlValueRendererTicks(17145711099999999)), "2024-05-01 13:45:09");
    EXPECT_EQ(formatTime(sqlValueRendererTicks(-1)), "1969-12-31 23:59:59");
    EXPECT_EQ(formatDate(sqlValueRendererTicks(13000000000000000)), "'2011-03-13'");
    EXPECT_EQ(formatDate(sqlValueRendererTicks(0)), "'1970-01-01'");
}

TEST(SqlValueRenderer, RendersFlagsAndBinary)
{
    EXPECT_EQ(optionalFlag(std::nullopt), "NULL");
    EXPECT_EQ(optionalFlag(true), "1");
    EXPECT_EQ(optionalFlag(false), "0");
    const std::uint8_t bytes[] = {0x01, 0xAB};
    EXPECT_EQ(hexText(bytes, 2), "01AB");
    EXPECT_EQ(hexText(bytes, 0), "");
}

TEST(SqlValueRenderer, StatisticsPrintInTheOrderOfTheStatisticsLine)
{
    eventwriter::FileDirStatistics statistics{10, 4, 3, 2};
    EXPECT_EQ(statistics.toString(), "4/3/2/10");
}

TEST(SqlValueRenderer, BindsNoCalendarTimeForTimesOutsideTheCalendar)
{
    EXPECT_TRUE(utcCalendarTime(sqlValueRendererTicks(0)).has_value());
    const auto fields = utcCalendarTime(sqlValueRendererTicks(17145711099999999));
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(fields->tm_year, 124);
    EXPECT_EQ(fields->tm_sec, 9);
    EXPECT_FALSE(utcCalendarTime(sqlValueRendererTicks(-1)).has_value());
    EXPECT_FALSE(utcCalendarTime(utils::TimePoint::max()).has_value());
}

// Counts the statements that reach the server.
class SqlValueRendererCountingStatement : public dbc::Statement
{
public:
    explicit SqlValueRendererCountingStatement(dbc::StatementPtr inner) : m_inner(std::move(inner)) {}
    bool execute(const dbc::SqlRequest& request) override
    {
        texts.push_back(request.text);
        return m_inner->execute(request);
    }
    std::uint64_t executeUpdate(const dbc::SqlRequest& request) override
    {
        texts.push_back(request.text);
        return m_inner->executeUpdate(request);
    }
    dbc::ResultSetPtr executeQuery(const dbc::SqlRequest& request) override
    {
        texts.push_back(request.text);
        return m_inner->executeQuery(request);
    }
    std::vector<std::string> texts;

private:
    dbc::StatementPtr m_inner;
};

class SqlValueRendererFakeCache : public eventwriter::IFileDirCache
{
public:
    std::optional<std::int64_t> findFileId(std::u16string_view name) const override
    {
        const auto found = files.find(std::u16string(name));
        return found == files.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    }
    std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override
    {
        const auto found = directories.find(std::u16string(name));
        return found == directories.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    }
    std::map<std::u16string, std::int64_t> files;
    std::map<std::u16string, std::int64_t> directories;
};

class SqlValueRendererDb : public ::testing::Test
{
protected:
    SqlValueRendererDb() : m_database("render")
    {
        connection = m_driver.createConnection(m_database.settings(), log, vqtest::realTime());
        vqtest::createShippedMySqlSchemaWithUpdate(*connection);
    }

    std::string single(const std::string& sql)
    {
        auto rows = connection->createStatement()->executeQuery(vqtest::misc(sql));
        EXPECT_TRUE(rows && rows->next());
        return rows ? rows->getString(0) : std::string();
    }

    vqtest::RecordingReporter log;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::MariaDbDatabase m_database;
    dbc::my_sql::DriverImpl m_driver;
    dbc::ConnectionPtr connection;
};

struct SqlValueRendererRegistryRow
{
    std::int64_t eventId;
    utils::TimePoint time;
    RegistryValue::Data value;
};

TEST_F(SqlValueRendererDb, RegistryRowsRoundTripThroughTheServer)
{
    const std::u16string tricky = u"O'Brien \\ \"x\" " + std::u16string(1, u'\0') + u" end " + kSqlValueRendererEmoji;
    const std::u16string longText = sqlValueRendererRepeat(u'b', 254) + kSqlValueRendererEmoji + u"tail";
    std::vector<SqlValueRendererRegistryRow> rows = {
        {1, sqlValueRendererTicks(17145711099999999), tricky},
        {2, sqlValueRendererTicks(17145711099999999), std::int64_t{-42}},
        {3, sqlValueRendererTicks(0), std::vector<std::uint8_t>{0x00, 0x01, 0xAB, 0x27, 0x5C}},
        {4, sqlValueRendererTicks(0), std::monostate{}},
        {5, sqlValueRendererTicks(0), longText},
        {6, sqlValueRendererTicks(0), std::vector<std::uint8_t>{}},
    };
    RowContext context(*connection, *catalogue);
    auto table = insertIntoTempTable(
        log, rows.begin(), rows.end(),
        catalogue->getStatement(dbc::sqlStatement<"REGISTRY_VALUES_TABLE_TEMP_COLUMNS">()).text,
        "registry_values_temporary_table",
        [&](std::string& out, const SqlValueRendererRegistryRow& row) {
            fmt::format_to(std::back_inserter(out), "{},'{}',", row.eventId, context.timeText(row.time));
            appendRegistryValueColumns(out, context.connection(), context.statements(), row.value);
        },
        *connection, *catalogue);
    ASSERT_NE(table, nullptr);
    // Two distinct time points among consecutive rows: formatted twice, not once per row.
    EXPECT_EQ(context.timesFormatted(), 2u);

    auto read = connection->createStatement()->executeQuery(
        vqtest::misc("SELECT eventId, timestamp, intValue, stringValue, HEX(binaryValue), binaryValue IS NULL, "
                     "stringValue IS NULL, intValue IS NULL FROM registry_values_temporary_table ORDER BY eventId"));
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->next());
    EXPECT_EQ(read->getString(1), "2024-05-01 13:45:09");
    EXPECT_EQ(read->getWString(3), tricky);
    EXPECT_TRUE(read->getBool(5));
    ASSERT_TRUE(read->next());
    EXPECT_EQ(read->getInt64(2), -42);
    EXPECT_TRUE(read->getBool(6));
    ASSERT_TRUE(read->next());
    EXPECT_EQ(read->getString(4), "0001AB275C");
    EXPECT_TRUE(read->getBool(7));
    ASSERT_TRUE(read->next());
    EXPECT_TRUE(read->getBool(5));
    EXPECT_TRUE(read->getBool(6));
    EXPECT_TRUE(read->getBool(7));
    ASSERT_TRUE(read->next());
    // Cut to 255 units, one fewer since unit 254 starts a surrogate pair.
    EXPECT_EQ(read->getWString(3), sqlValueRendererRepeat(u'b', 254));
    ASSERT_TRUE(read->next());
    EXPECT_EQ(read->getString(4), "");
    EXPECT_FALSE(read->getBool(5));
    EXPECT_FALSE(read->next());
    read.reset();

    // Destroying the handler empties the table, so a repeated step starts from nothing.
    table.reset();
    EXPECT_EQ(single("SELECT COUNT(*) FROM registry_values_temporary_table"), "0");
}

TEST_F(SqlValueRendererDb, RegistryBinaryTakesTheDialectsForm)
{
    // The shipped texts under the other dialect, for the SQL Server forms.
    vqtest::FakeSqlStatementsHandler microsoft;
    microsoft.kind = dbc::EDbmsType_MicrosoftSQL;
    std::string out;
    appendRegistryValueColumns(out, *connection, microsoft, std::vector<std::uint8_t>{});
    EXPECT_EQ(out, "NULL,NULL, CONVERT(varbinary(255), '', 2)");
    out.clear();
    appendRegistryValueColumns(out, *connection, microsoft, std::vector<std::uint8_t>{0x01, 0xAB});
    EXPECT_EQ(out, "NULL,NULL, CONVERT(varbinary(255), '01AB', 2)");
    out.clear();
    appendRegistryValueColumns(out, *connection, *catalogue, std::vector<std::uint8_t>{});
    EXPECT_EQ(out, "NULL,NULL,UNHEX('')");
    out.clear();
    appendRegistryValueColumns(out, *connection, *catalogue, std::int64_t{7});
    EXPECT_EQ(out, "7,NULL,NULL");
}

TEST_F(SqlValueRendererDb, RowsGoInStatementsOfAtMostAThousand)
{
    connection->createStatement()->execute(vqtest::misc("CREATE TEMPORARY TABLE chunk_t (v BIGINT)"));
    const dbc::SqlRequest insert = catalogue->formatInsertValues(dbc::SqlIdentifier("chunk_t"));
    for (const std::size_t count : {std::size_t{0}, std::size_t{1000}, std::size_t{1001}})
    {
        connection->createStatement()->execute(vqtest::misc("TRUNCATE TABLE chunk_t"));
        std::vector<std::int64_t> values(count);
        for (std::size_t i = 0; i < count; ++i)
            values[i] = static_cast<std::int64_t>(i);
        SqlValueRendererCountingStatement statement(connection->createStatement());
        insertValuesInChunks(
            values.begin(), values.end(), insert,
            [](std::string& out, std::int64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }, statement);
        const std::size_t expectedStatements = count == 0 ? 0 : (count + 999) / 1000;
        EXPECT_EQ(statement.texts.size(), expectedStatements) << count;
        EXPECT_EQ(single("SELECT COUNT(*) FROM chunk_t"), std::to_string(count));
        EXPECT_EQ(single("SELECT COUNT(DISTINCT v) FROM chunk_t"), std::to_string(count));
    }
}

TEST_F(SqlValueRendererDb, AnEmptyRangeStillGivesTheTable)
{
    std::vector<int> none;
    auto table = insertIntoTempTable(
        log, none.begin(), none.end(), catalogue->getStatement(dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">()).text,
        "events_protocol_temp", [](std::string&, int) { FAIL() << "no row to format"; }, *connection, *catalogue);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(single("SELECT COUNT(*) FROM events_protocol_temp"), "0");
}

TEST_F(SqlValueRendererDb, FileAndDirectoryColumnsUseCachedIdsOrQuotedNames)
{
    SqlValueRendererFakeCache cache;
    cache.directories[u"c:\\windows\\system32\\"] = 7;
    cache.files[u"cmd.exe"] = 9;
    eventwriter::FileDirStatistics directories{2, 0, 0, 0};
    eventwriter::FileDirStatistics files{2, 0, 0, 0};

    std::string out;
    appendFileDirColumns(&cache, *connection, out, directories, files, u"c:\\windows\\system32\\", u"cmd.exe");
    EXPECT_EQ(out, ",NULL,7,0,NULL,9,0");
    EXPECT_EQ(directories.fromCache, 1u);
    EXPECT_EQ(files.fromCache, 1u);

    out.clear();
    appendFileDirColumns(&cache, *connection, out, directories, files, u"d:\\it's\\", u"O'Brien.txt");
    EXPECT_EQ(out, ",'d:\\\\it\\'s\\\\',NULL,NULL,'O\\'Brien.txt',NULL,NULL");
    EXPECT_EQ(directories.fromCache, 1u);
    EXPECT_EQ(files.fromCache, 1u);
    EXPECT_EQ(directories.toString(), "1/0/0/2");

    // Names are cut to the column widths before they are looked up.
    cache.files[sqlValueRendererRepeat(u'f', 260)] = 11;
    out.clear();
    appendFileDirColumns(nullptr, *connection, out, directories, files, u"", sqlValueRendererRepeat(u'f', 300));
    EXPECT_EQ(out, ",'',NULL,NULL,'" + std::string(260, 'f') + "',NULL,NULL");
    out.clear();
    appendFileDirColumns(&cache, *connection, out, directories, files, u"x", sqlValueRendererRepeat(u'f', 300));
    EXPECT_EQ(out, ",'x',NULL,NULL,NULL,11,0");
}

TEST_F(SqlValueRendererDb, OptionalBindingsReachTheServerAsNullOrValue)
{
    connection->createStatement()->execute(
        vqtest::misc("CREATE TEMPORARY TABLE bind_t (id INT, t VARCHAR(20) CHARACTER SET utf8mb4, d DATETIME)"));
    auto insert = connection->prepareStatement(vqtest::misc("INSERT INTO bind_t VALUES (?, ?, ?)"));
    insert->setInt32(0, 1);
    bindOptionalWideText(*insert, 1, std::u16string(u"x") + kSqlValueRendererEmoji);
    bindOptionalDateTime(*insert, 2, sqlValueRendererTicks(17145711099999999));
    insert->executeUpdate();
    insert->setInt32(0, 2);
    bindOptionalWideText(*insert, 1, std::nullopt);
    bindOptionalDateTime(*insert, 2, std::nullopt);
    insert->executeUpdate();
    insert->setInt32(0, 3);
    bindOptionalDateTime(*insert, 2, utils::TimePoint::max());
    insert->executeUpdate();
    EXPECT_EQ(single("SELECT CONCAT(HEX(t), '|', d) FROM bind_t WHERE id = 1"), "78F09F9880|2024-05-01 13:45:09");
    EXPECT_EQ(single("SELECT CONCAT(t IS NULL, d IS NULL) FROM bind_t WHERE id = 2"), "11");
    EXPECT_EQ(single("SELECT d IS NULL FROM bind_t WHERE id = 3"), "1");
}

TEST_F(SqlValueRendererDb, TheTemporaryRowsFillTheirTables)
{
    SqlValueRendererFakeCache cache;
    cache.directories[u"windows\\"] = 4;
    eventwriter::FileDirStatistics directories{2, 0, 0, 0};
    eventwriter::FileDirStatistics files{2, 0, 0, 0};
    RowContext context(*connection, *catalogue);
    const auto time = sqlValueRendererTicks(17145711099999999);

    const std::vector<int> two = {1, 2};
    auto renames = insertIntoTempTable(
        log, two.begin(), two.end(),
        catalogue->getStatement(dbc::sqlStatement<"EVENTS_FILE_RENAME_TEMP_COLUMNS">()).text, "events_file_rename_temp",
        [&](std::string& out, int i) {
            appendFileRenameRow(out, context, &cache, directories, files, 10 + i, time, 3,
                                i == 1 ? u"windows\\" : u"it's\\", u"a.txt");
        },
        *connection, *catalogue);
    EXPECT_EQ(single("SELECT GROUP_CONCAT(CONCAT_WS('|', eventId, timestamp, mountPoint, IFNULL(dirName, '-'), "
                     "IFNULL(dirId, '-'), IFNULL(dirIsNew, '-'), fileName) ORDER BY eventId) "
                     "FROM events_file_rename_temp"),
              "11|2024-05-01 13:45:09|3|-|4|0|a.txt,12|2024-05-01 13:45:09|3|it's\\|-|-|a.txt");
    EXPECT_EQ(directories.fromCache, 1u);

    auto protocols = insertIntoTempTable(
        log, two.begin(), two.end(), catalogue->getStatement(dbc::sqlStatement<"EVENTS_PROTOCOL_COLUMNS">()).text,
        "events_protocol_temp",
        [&](std::string& out, int i) {
            appendProtocolRow(out, context, i, time, 30 + i, i == 1 ? std::optional<bool>(true) : std::nullopt);
        },
        *connection, *catalogue);
    EXPECT_EQ(single("SELECT GROUP_CONCAT(CONCAT_WS('|', eventId, protocolId, IFNULL(isInbound, '-')) ORDER BY "
                     "eventId) FROM events_protocol_temp"),
              "1|31|1,2|32|-");

    eventwriter::NewUserReference owner(7, u"S-1-5-21-5", 1, u"bits owner", u"", false);
    const std::vector<int> one = {1};
    auto bits = insertIntoTempTable(
        log, one.begin(), one.end(),
        catalogue->getStatement(dbc::sqlStatement<"EVENTS_BITS_JOB_ADD_FILE_TEMP_COLUMNS">()).text,
        "events_bits_job_add_file_temp",
        [&](std::string& out, int) {
            appendBitsJobAddFileRow(out, context, &cache, directories, files, 5, time, owner, u"Job 'x'", 3, 2,
                                    u"windows\\", u"job.bin");
        },
        *connection, *catalogue);
    EXPECT_GT(owner.id, 0);
    EXPECT_EQ(single("SELECT CONCAT_WS('|', eventId, ownerId, jobTitle, fileCount, mountPoint, dirId, fileName) "
                     "FROM events_bits_job_add_file_temp"),
              "5|" + std::to_string(owner.id) + "|Job 'x'|3|2|4|job.bin");

    auto updates = insertIntoTempTable(
        log, one.begin(), one.end(), "processId BIGINT, lastused DATE", "processesToUpdate_temp",
        [&](std::string& out, int) { appendLastUsedProcessRow(out, 10000000001, time); }, *connection, *catalogue);
    EXPECT_EQ(single("SELECT CONCAT(processId, '|', lastused) FROM processesToUpdate_temp"), "10000000001|2024-05-01");
}

}  // namespace
