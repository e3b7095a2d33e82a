/*
 * Runs transaction scopes against a real MariaDB table and reads back which rows survived. A scope
 * starts the transaction when it is built and ends it when it is left, so the tests use bare
 * blocks to choose that moment. Rows go in through the connection under test but are read through
 * the database fixture. The suite shares one database and driver, while the table is emptied and a
 * connection made for each test.
 */
#include <gtest/gtest.h>

#include "db/SQLException.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "db/statements/SqlTransaction.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

// The scopes look these up by name. The failure tests swap one text at a time for something that
// is not SQL.
const char* kTransactionStatements = R"json({"macros": {}, "statements": {
    "START_TRANSACTION": "START TRANSACTION", "COMMIT": "COMMIT", "ROLLBACK": "ROLLBACK"}})json";

class SqlTransactionTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("tx");
        database->query("CREATE TABLE tx_t (i INT) ENGINE=InnoDB");
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
    }
    static void TearDownTestSuite()
    {
        driver.reset();
        database.reset();
    }
    void SetUp() override
    {
        // The table outlives each test, so rows left by an earlier one would show up in stored().
        database->query("DELETE FROM tx_t");
        connection = driver->createConnection(database->settings(), reporter, vqtest::realTime());
    }
    // Uses the connection the scopes work on, so the row belongs to whatever transaction is open
    // there.
    void insert(int i)
    {
        connection->createStatement()->execute(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "INSERT INTO tx_t VALUES (" + std::to_string(i) + ")"));
    }
    // Folds the table into one value: rows 3 and 4 give "3,4\n", and an empty table gives "NULL\n"
    // because GROUP_CONCAT over no rows is NULL.
    std::string stored() { return database->query("SELECT GROUP_CONCAT(i ORDER BY i) FROM tx_t"); }

    static std::unique_ptr<vqtest::MariaDbDatabase> database;
    static std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    vqtest::RecordingReporter reporter;
    dbc::ConnectionPtr connection;
    std::unique_ptr<dbc::SqlStatementsHandler> statements =
        dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, kTransactionStatements);
};

std::unique_ptr<vqtest::MariaDbDatabase> SqlTransactionTest::database;
std::unique_ptr<dbc::my_sql::DriverImpl> SqlTransactionTest::driver;

TEST_F(SqlTransactionTest, CommittedScopeStoresAndUncommittedScopeRollsBack)
{
    {
        dbc::SqlTransaction scope(*statements, *connection, reporter);
        insert(1);
        scope.committed = true;
    }
    {
        dbc::SqlTransaction scope(*statements, *connection, reporter);
        insert(2);
    }
    EXPECT_EQ(stored(), "1\n");
    // A result of 0 shows that the finished scopes left no nesting depth on the connection.
    EXPECT_EQ(connection->beginNested(), 0u);
}

TEST_F(SqlTransactionTest, InnerScopesNeitherStartNorCommit)
{
    {
        dbc::SqlTransaction outer(*statements, *connection, reporter);
        insert(1);
        {
            dbc::SqlTransaction inner(*statements, *connection, reporter);
            EXPECT_FALSE(inner.isOutermost());
            insert(2);
            inner.committed = true;
        }
        // The outer work fails after the inner scope succeeded: nothing of either may stay.
    }
    EXPECT_EQ(stored(), "NULL\n");
    {
        dbc::SqlTransaction outer(*statements, *connection, reporter);
        {
            dbc::SqlTransaction inner(*statements, *connection, reporter);
            insert(3);
            // An explicit commit on an inner scope also leaves the decision to the outer one,
            // which commits rows 3 and 4 together.
            inner.commit();
        }
        insert(4);
        outer.committed = true;
    }
    EXPECT_EQ(stored(), "3,4\n");
}

TEST_F(SqlTransactionTest, ExceptionInTheWorkRollsBack)
{
    try
    {
        // The exception destroys the scope during stack unwinding, and that must outweigh the flag
        // already set to true.
        dbc::SqlTransaction scope(*statements, *connection, reporter);
        insert(5);
        scope.committed = true;  // set too early by its owner, then the work fails
        throw std::runtime_error("work failed");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(stored(), "NULL\n");
}

TEST_F(SqlTransactionTest, FailingCommitThrowsAndFailingStartLeavesNoDepth)
{
    auto broken = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {
        "START_TRANSACTION": "START TRANSACTION", "COMMIT": "COMMIT_NOT_SQL", "ROLLBACK": "ROLLBACK"}})json");
    // The commit runs in the scope's destructor, so the whole block sits inside the macro and the
    // destructor has to be allowed to throw.
    EXPECT_THROW(
        {
            dbc::SqlTransaction scope(*broken, *connection, reporter);
            insert(6);
            scope.committed = true;
        },
        dbc::SQLException);
    EXPECT_EQ(stored(), "NULL\n");
    {
        // Reuses the connection on purpose: START TRANSACTION implicitly commits an open
        // transaction, so a row 6 still pending would appear in the next check.
        dbc::SqlTransaction scope(*broken, *connection, reporter);
        insert(7);
        EXPECT_THROW(scope.commit(), dbc::SQLException);
    }
    EXPECT_EQ(stored(), "NULL\n");

    auto noStart = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {
        "START_TRANSACTION": "START_NOT_SQL", "COMMIT": "COMMIT", "ROLLBACK": "ROLLBACK"}})json");
    // When the constructor throws, no destructor runs, so the constructor itself must take back
    // any depth it added.
    EXPECT_THROW(dbc::SqlTransaction(*noStart, *connection, reporter), dbc::SQLException);
    EXPECT_EQ(connection->beginNested(), 0u);
}

TEST_F(SqlTransactionTest, FailingRollbackIsLoggedAndSwallowed)
{
    auto noRollback = dbc::SqlStatementsHandler::fromText(dbc::EDbmsType_MySQL, R"json({"macros": {}, "statements": {
        "START_TRANSACTION": "START TRANSACTION", "COMMIT": "COMMIT", "ROLLBACK": "ROLLBACK_NOT_SQL"}})json");
    EXPECT_NO_THROW({
        dbc::SqlTransaction scope(*noRollback, *connection, reporter);
        insert(8);
    });
    EXPECT_TRUE(reporter.contains("Rollback failed."));
    // The scope's own rollback text was not SQL, so the test ends the transaction by hand.
    connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "ROLLBACK"));
}

}  // namespace
