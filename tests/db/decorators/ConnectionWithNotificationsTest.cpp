/*
 * Checks that a connection decorator tells a handler when the database runs full and still lets
 * the error reach the caller. One test fills a small in-memory table on a real MariaDB server; the
 * other scripts the errors of a fake back end. The handler's flag tells a full table (true) from
 * full storage (false), and other errors must not reach it.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "db/decorators/ConnectionWithNotifications.h"
#include "db/decorators/DbTestSupport.h"
#include "db/decorators/IDatabaseFullHandler.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "tests/support/RealTime.h"

namespace
{

using dbc::SqlRequest;

// Keeps each notification in order, so tests can check both how many came and which kind. The lock
// covers the writing; tests read calls directly after the statements have returned.
class RecordingFullHandler : public dbc::IDatabaseFullHandler
{
public:
    void onFullDatabase(bool tableFull) override
    {
        std::lock_guard lock(m_mutex);
        calls.push_back(tableFull);
    }
    std::vector<bool> calls;

private:
    std::mutex m_mutex;
};

TEST(ConnectionWithNotifications, FullTableOnMariaDbIsToldAndTheErrorGoesOn)
{
    vqtest::MariaDbDatabase database("full");
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter sink;
    RecordingFullHandler handler;
    auto connection = std::make_shared<dbc::ConnectionWithNotifications>(
        std::shared_ptr<dbc::Connection>(driver.createConnection(database.settings(), sink, vqtest::realTime())),
        &handler);

    auto statement = connection->createStatement();
    // Has to come before CREATE TABLE, since a MEMORY table takes its size limit when it is
    // created.
    statement->execute(SqlRequest(0, "SET SESSION max_heap_table_size = 16384"));
    statement->execute(SqlRequest(0, "CREATE TABLE small (id INT PRIMARY KEY, v VARCHAR(250)) ENGINE=MEMORY"));

    statement->executeUpdate(SqlRequest(0, "INSERT INTO small VALUES (0, 'x')"));
    // Same key twice: the error passes through, but the handler stays silent.
    EXPECT_THROW(statement->executeUpdate(SqlRequest(0, "INSERT INTO small VALUES (0, 'x')")), dbc::SQLException);
    EXPECT_TRUE(handler.calls.empty()) << "a duplicate key is no full database";

    auto insert = connection->prepareStatement(SqlRequest(0, "INSERT INTO small VALUES (?, REPEAT('v', 250))"));
    int code = 0;
    // Starts at 1 because row 0 exists, and stops at the first error. The bound only keeps the
    // loop finite; 16 KB fills long before. If no error came, code would stay 0 and fail below.
    for (int i = 1; i < 100000 && code == 0; ++i)
    {
        insert->setInt32(0, i);
        try
        {
            insert->executeUpdate();
        }
        catch (const dbc::SQLException& e)
        {
            code = e.getErrorCode();
            EXPECT_TRUE(e.isTableFull());
        }
    }
    EXPECT_EQ(code, 1114);
    EXPECT_EQ(handler.calls, std::vector<bool>{true});
}

TEST(ConnectionWithNotifications, StorageFullOnBulkCopyAndOtherErrorsUntouched)
{
    auto backEnd = std::make_shared<dbtest::ScriptedConnection>();
    RecordingFullHandler handler;
    dbc::ConnectionWithNotifications connection(backEnd, &handler);

    const dbtest::TestSqlError storageFull(1105, false, true, false);
    // The script also runs for bulkCopy, so this covers a path without any statement object.
    backEnd->onExecute = [&](const SqlRequest&) { throw storageFull; };
    try
    {
        connection.bulkCopy("events", "/tmp/none", "");
        FAIL() << "no exception";
    }
    catch (const dbtest::TestSqlError& e)
    {
        // Catching the concrete test type shows that the exception was not replaced by another.
        EXPECT_EQ(e.getErrorCode(), 1105) << "the back end's own exception goes on";
    }
    EXPECT_EQ(handler.calls, std::vector<bool>{false});

    backEnd->onExecute = [](const SqlRequest&) { throw std::runtime_error("not a database error"); };
    EXPECT_THROW(connection.createStatement()->execute(SqlRequest(0, "SELECT 1")), std::runtime_error);
    // Still the one call from the bulk copy; an exception that is no database error adds none.
    EXPECT_EQ(handler.calls.size(), 1u);
}

}  // namespace
