// The retry policy of database work on a Galera cluster: a transaction that loses certification to another
// node's write, and a node that has left the cluster's primary component, are retried until the work lands.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/RetrySqlCall.h"
#include "support/Eventually.h"
#include "support/GaleraCluster.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace
{

const dbc::SqlRequest sql(const std::string& text)
{
    return dbc::SqlRequest(dbc::sqlStatement<"MISC">(), text);
}

std::int64_t counterValue(dbc::Connection& connection)
{
    auto rows = connection.createStatement()->executeQuery(sql("SELECT n FROM counter WHERE id = 1"));
    return rows->next() ? rows->getInt64(0) : -1;
}

std::string status(dbc::Connection& connection, const std::string& name)
{
    auto rows = connection.createStatement()->executeQuery(sql("SHOW STATUS LIKE '" + name + "'"));
    return rows->next() ? rows->getString(1) : std::string();
}

class GaleraRetry : public ::testing::Test
{
protected:
    GaleraRetry()
    {
        database.query("CREATE TABLE counter (id INT NOT NULL PRIMARY KEY, n BIGINT NOT NULL) ENGINE=InnoDB");
        database.query("INSERT INTO counter (id, n) VALUES (1, 0)");
        // The other nodes apply the new database a moment later: a node that has rejoined may still be on its way.
        for (std::size_t node = 0; node < 3; ++node)
            EXPECT_TRUE(vqtest::eventually([&] {
                try
                {
                    return counterValue(*connect(node)) == 0;
                }
                catch (const dbc::SQLException&)
                {
                    return false;
                }
            })) << "node "
                << node + 1;
    }

    std::unique_ptr<dbc::Connection> connect(std::size_t node)
    {
        return driver.createConnection(cluster.node(node, database.name()), log, vqtest::realTime());
    }

    const vqtest::GaleraCluster& cluster = vqtest::GaleraCluster::fromEnvironment();
    vqtest::MariaDbDatabase database{"galera"};
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter log{0};
    // Retries wait for nothing: the test is about which errors are retried, not how long.
    dbc::RetryOptions noWait{[](std::int64_t) { return false; }, 7u};
};

TEST_F(GaleraRetry, ATransactionThatLosesCertificationToAnotherNodeIsRunAgainAndLandsOnce)
{
    auto first = connect(0);
    auto second = connect(1);
    int attempts = 0;
    int failedWithConflict = 0;
    dbc::retrySqlCall(
        log,
        [&] {
            ++attempts;
            auto statement = first->createStatement();
            statement->execute(sql("START TRANSACTION"));
            statement->executeUpdate(sql("UPDATE counter SET n = n + 1 WHERE id = 1"));
            if (attempts == 1)
            {
                // Another node commits a change of the same row first: this transaction cannot certify.
                second->createStatement()->executeUpdate(sql("UPDATE counter SET n = n + 100 WHERE id = 1"));
            }
            try
            {
                statement->execute(sql("COMMIT"));
            }
            catch (const dbc::SQLException& e)
            {
                failedWithConflict += e.isDeadlock() ? 1 : 0;
                throw;
            }
        },
        [] {}, [] {}, 10, noWait);

    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(failedWithConflict, 1) << "the first commit should have lost certification with error 1213";
    // Both changes are there, each once, on every node; the server's sessions read causally, so each node
    // answers with every change committed before the read.
    for (std::size_t node = 0; node < 3; ++node)
    {
        auto reader = connect(node);
        auto rows = reader->createStatement()->executeQuery(sql("SELECT @@session.wsrep_sync_wait & 1"));
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->getInt64(0), 1) << "node " << node + 1;
        EXPECT_EQ(counterValue(*reader), 101) << "node " << node + 1;
    }
}

TEST_F(GaleraRetry, ANodeOutsideThePrimaryComponentIsLeftForAnotherThroughTheReconnection)
{
    // The third node cuts itself off from the others and stops serving.
    auto isolated = connect(2);
    isolated->createStatement()->execute(sql("SET GLOBAL wsrep_provider_options='gmcast.isolate=1'"));
    struct Rejoin
    {
        std::unique_ptr<dbc::Connection>& connection;
        ~Rejoin()
        {
            try
            {
                connection->createStatement()->execute(sql("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
            }
            catch (...)
            {
            }
        }
    } rejoin{isolated};
    ASSERT_TRUE(
        vqtest::eventually([&] { return status(*isolated, "wsrep_ready") == "OFF"; }, std::chrono::seconds(60)));

    // The work starts on the cut-off node, as a balancer that has not noticed yet would send it; the
    // reconnection moves it to a node of the cluster.
    std::unique_ptr<dbc::Connection> current = connect(2);
    int attempts = 0;
    int notReady = 0;
    int reconnects = 0;
    dbc::retrySqlCall(
        log,
        [&] {
            ++attempts;
            try
            {
                current->createStatement()->executeUpdate(sql("UPDATE counter SET n = n + 1 WHERE id = 1"));
            }
            catch (const dbc::SQLException& e)
            {
                notReady += e.getErrorCode() == 1047 ? 1 : 0;
                throw;
            }
        },
        [&] {
            ++reconnects;
            current = connect(0);
        },
        [] {}, 10, noWait);

    EXPECT_EQ(notReady, 1);
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(attempts, 2);
    auto reader = connect(1);
    EXPECT_EQ(counterValue(*reader), 1);

    // Back in the cluster, the node has the change too.
    isolated->createStatement()->execute(sql("SET GLOBAL wsrep_provider_options='gmcast.isolate=0'"));
    ASSERT_TRUE(vqtest::eventually([&] { return status(*isolated, "wsrep_local_state_comment") == "Synced"; },
                                   std::chrono::seconds(120)));
    EXPECT_TRUE(vqtest::eventually([&] { return counterValue(*isolated) == 1; }));
}

}  // namespace
