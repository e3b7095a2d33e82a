/*
 * Exercises prepared statements from setter to server: values are bound, the statement is
 * executed, and rows() reads the table back through a plain statement as one text to compare.
 * Tests that care about rebinding cast to PreparedStatementImpl and read its bind count and buffer
 * capacity for a parameter. Others cover result sets, recovery after a failed execution and the
 * statement cache.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "OdbcSessionFixture.h"
#include "db/mssql/MicrosoftSQLException.h"
#include "db/mssql/PreparedStatementImpl.h"
#include "support/SqlRequests.h"

namespace
{

using dbc::SqlRequest;
using dbc::ms_sql::PreparedStatementImpl;

using vqtest::misc;

class OdbcPreparedStatementTest : public ::testing::Test
{
protected:
    // One session serves the whole suite, while each test gets its own connection. No test drops
    // its tables, so every new table needs a name that no other test uses.
    static void SetUpTestSuite() { session = std::make_unique<vqtest::OdbcSession>("odbcprep"); }
    static void TearDownTestSuite() { session.reset(); }

    void SetUp() override { connection = session->connect(); }

    void run(const std::string& sql) { connection->createStatement()->executeUpdate(misc(sql)); }
    // Columns are joined by commas and each row ends with a semicolon, so two rows (1, NULL) and
    // (2, 'a') read "1,NULL;2,a;". An empty string adds nothing between the separators, which
    // keeps it distinct from NULL.
    std::string rows(const std::string& sql)
    {
        auto rs = connection->createStatement()->executeQuery(misc(sql));
        std::string text;
        while (rs->next())
        {
            for (std::uint32_t i = 0; i < rs->columnCount(); ++i)
                text += (i ? "," : "") + (rs->isNull(i) ? std::string("NULL") : rs->getString(i));
            text += ";";
        }
        return text;
    }

    static std::unique_ptr<vqtest::OdbcSession> session;
    dbc::ConnectionPtr connection;
};

std::unique_ptr<vqtest::OdbcSession> OdbcPreparedStatementTest::session;

TEST_F(OdbcPreparedStatementTest, EverySetterReachesTheServer)
{
    // The columns stand in the order of the zero-based parameter indexes used below, 0 for i up to
    // 13 for nb.
    run("CREATE TABLE bound (i INT, u INT UNSIGNED, b BIGINT, ub BIGINT UNSIGNED, flag TINYINT, s VARCHAR(40), "
        "w VARCHAR(40), bin VARBINARY(16), blobby BLOB, d DATE, t TIME, dt DATETIME, n VARCHAR(5), nb VARBINARY(5))");
    auto p = connection->prepareStatement(misc("INSERT INTO bound VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    EXPECT_EQ(dynamic_cast<PreparedStatementImpl&>(*p).parameterCount(), 14);
    // tm counts years from 1900 and months from 0, so 124, 1 and 29 mean 2024-02-29, a leap day.
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 1;
    when.tm_mday = 29;
    when.tm_hour = 7;
    when.tm_min = 8;
    when.tm_sec = 9;
    p->setInt32(0, -5);
    p->setUInt32(1, 4000000u);
    // Both 64-bit values lie outside the 32-bit ranges, so a setter that narrowed them would show
    // up in the result.
    p->setInt64(2, -9000000000);
    p->setUInt64(3, 9000000001u);
    p->setBool(4, true);
    p->setString(5, "Grüße, 'quoted'");
    p->setWString(6, u"\u65e5\u672c");
    // The first byte is zero, so the value must be passed with its length and not as a terminated
    // string.
    p->setBytes(7, "\x00\x01\xFF", 3);
    // Four letters, a zero byte and four letters make 9 bytes; the zero comes back as the 00 in
    // 626C6F620064617461.
    std::istringstream blob(std::string("blob\0data", 9));
    p->setBlob(8, blob);
    // The same tm is bound three times; the kind decides whether the date, the time or both are
    // sent.
    p->setDateTime(9, when, dbc::DateTimeKind_Date);
    p->setDateTime(10, when, dbc::DateTimeKind_Time);
    p->setDateTime(11, when, dbc::DateTimeKind_DateTime);
    p->setNull(12);
    p->setNullBinary(13);
    EXPECT_EQ(p->executeUpdate(), 1u);

    EXPECT_EQ(rows("SELECT i, u, b, ub, flag, s, w, HEX(bin), HEX(blobby), CAST(d AS CHAR), CAST(t AS CHAR), CAST(dt "
                   "AS CHAR), n, nb FROM bound"),
              "-5,4000000,-9000000000,9000000001,1,Grüße, 'quoted',日本,0001FF,626C6F6200"
              "64617461,2024-02-29,07:08:09,2024-02-29 07:08:09,NULL,NULL;");
}

TEST_F(OdbcPreparedStatementTest, BuffersGrowOnlyWhenAValueNeedsMoreRoom)
{
    run("CREATE TABLE grown (k INT, s VARCHAR(100))");
    auto p = connection->prepareStatement(misc("INSERT INTO grown VALUES (?, ?)"));
    auto& impl = dynamic_cast<PreparedStatementImpl&>(*p);
    // Sizes include the terminator at two bytes a character: 18 characters need (18 + 1) * 2 = 38
    // bytes. "x" needs 4 and the empty text 2, so both reuse the 38-byte buffer without a new
    // binding.
    const std::u16string values[] = {u"ab", u"a much longer text", u"x", u"", u"a much longer text!"};
    int key = 0;
    for (const auto& v : values)
    {
        p->setInt32(0, key++);
        p->setWString(1, v);
        p->executeUpdate();
    }
    // "ab" (6 bytes), the longer text (38), then one more character (40): three bindings.
    EXPECT_EQ(impl.parameterBindCount(1), 3u);
    EXPECT_EQ(impl.parameterCapacity(1), 40u);
    // An integer always has the same size, so five executions share the first binding.
    EXPECT_EQ(impl.parameterBindCount(0), 1u);
    EXPECT_EQ(rows("SELECT s FROM grown ORDER BY k"), "ab;a much longer text;x;;a much longer text!;");
}

TEST_F(OdbcPreparedStatementTest, AValueOfAnotherTypeIsBoundAgain)
{
    run("CREATE TABLE retyped (k INT, v VARCHAR(20))");
    // Parameter 1 goes from NULL to integer to text and back to NULL on one statement, so a type
    // left over from the previous execution would show in the rows.
    auto p = connection->prepareStatement(misc("INSERT INTO retyped VALUES (?, ?)"));
    p->setInt32(0, 1);
    p->setNull(1);  // a NULL on a fresh slot
    p->executeUpdate();
    p->setInt32(0, 2);
    p->setInt32(1, 12345);
    p->executeUpdate();
    // One character needs 4 bytes: it fits the integer's buffer but must not be sent as an integer.
    p->setInt32(0, 3);
    p->setString(1, "a");
    p->executeUpdate();
    p->setInt32(0, 4);
    p->setNull(1);
    p->executeUpdate();
    EXPECT_EQ(rows("SELECT k, v FROM retyped ORDER BY k"), "1,NULL;2,12345;3,a;4,NULL;");

    // An empty binary value after a NULL bound as text is sent as binary.
    run("CREATE TABLE retyped_bytes (k INT, v VARBINARY(4))");
    auto bytes = connection->prepareStatement(misc("INSERT INTO retyped_bytes VALUES (?, ?)"));
    auto& impl = dynamic_cast<PreparedStatementImpl&>(*bytes);
    bytes->setInt32(0, 1);
    bytes->setNull(1);
    bytes->executeUpdate();
    bytes->setInt32(0, 2);
    bytes->setBytes(1, "", 0);
    bytes->executeUpdate();
    // The first binding is the NULL as text, the second the binary value. Zero bytes would fit the
    // old buffer, so here the change of type alone forces the new binding.
    EXPECT_EQ(impl.parameterBindCount(1), 2u);
    // The row for key 2 reads 0 for IS NULL and 0 for LENGTH: a zero-length value arrives as
    // empty, not as NULL.
    EXPECT_EQ(rows("SELECT k, v IS NULL, LENGTH(v) FROM retyped_bytes ORDER BY k"), "1,1,NULL;2,0,0;");
}

TEST_F(OdbcPreparedStatementTest, QueriesReturnResultsAndUpdatesReturnNone)
{
    run("CREATE TABLE looked_up (id INT, name VARCHAR(20))");
    run("INSERT INTO looked_up VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    auto p = connection->prepareStatement(misc("SELECT name FROM looked_up WHERE id >= ? ORDER BY id"));
    // No id reaches 9, so the last pass expects a result set without rows, which must still be a
    // non-null pointer.
    for (const auto& [from, expected] : {std::pair{2, "two,three,"}, std::pair{3, "three,"}, std::pair{9, ""}})
    {
        p->setInt32(0, from);
        auto rs = p->executeQuery();
        ASSERT_NE(rs, nullptr);
        std::string seen;
        while (rs->next())
            seen += rs->getString(0) + ",";
        EXPECT_EQ(seen, expected) << from;
    }
    auto update = connection->prepareStatement(misc("UPDATE looked_up SET name = ? WHERE id = ?"));
    update->setString(0, "uno");
    update->setInt32(1, 1);
    // A null pointer means that the statement produced no result set at all, unlike a query that
    // matched no rows.
    EXPECT_EQ(update->executeQuery(), nullptr);
    EXPECT_EQ(update->nextResultSet(), nullptr);
    EXPECT_EQ(rows("SELECT name FROM looked_up WHERE id = 1"), "uno;");
}

TEST_F(OdbcPreparedStatementTest, FailedExecutionKeepsTheStatementUsable)
{
    run("CREATE TABLE unique_rows (id INT PRIMARY KEY)");
    auto p = connection->prepareStatement(misc("INSERT INTO unique_rows VALUES (?)"));
    p->setInt32(0, 1);
    p->executeUpdate();
    try
    {
        // The value 1 is still bound from the first execution, so running again without a setter
        // violates the primary key.
        p->executeUpdate();
        FAIL() << "duplicate accepted";
    }
    catch (const dbc::ms_sql::MicrosoftSQLException& e)
    {
        EXPECT_EQ(e.getSqlState(), "23000");
        EXPECT_EQ(e.getStatement(), "INSERT INTO unique_rows VALUES (?)");
    }
    p->setInt32(0, 2);
    EXPECT_EQ(p->executeUpdate(), 1u);
    // Ids 1 and 2 are stored; the rejected duplicate left nothing behind.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM unique_rows"), "2;");
}

TEST_F(OdbcPreparedStatementTest, CachedStatementsAreReused)
{
    connection->applyCacheSettings(true, std::chrono::minutes(5));
    const auto request = misc("SELECT 1 + ?");
    auto first = connection->prepareCachedStatement(request);
    first->setInt32(0, 41);
    auto rs = first->executeQuery();
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->getInt64(0), 42);
    // The first result set is released before the same request is made again, which must then
    // return the same statement object instead of preparing another.
    rs.reset();
    EXPECT_EQ(connection->prepareCachedStatement(request), first);
}

}  // namespace
