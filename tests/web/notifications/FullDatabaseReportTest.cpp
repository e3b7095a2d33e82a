#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/FakeDataAccessFactory.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "web/notifications/NotificationHandlerImpl.h"

namespace
{

// A real "table is full" (1114) from the server: a MEMORY table holds a few rows only.
void fillTable(const da::DataAreas& data)
{
    data.core().getConnection()->createStatement()->executeUpdate(
        dbc::SqlRequest(dbc::sqlStatement<"MISC">(),
                        "INSERT INTO small_memory WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                        "WHERE n < 900) SELECT REPEAT('x', 250) FROM s"));
}

TEST(FullDatabaseReportTest, AFullTableReachesTheHandlerWhoseOwnFailingReportDoesNotReportAgain)
{
    vqtest::MariaDbDatabase database("fulldb");
    vqtest::createShippedMySqlSchemaWithUpdate(database);
    database.query("SET SESSION max_heap_table_size = 16384;"
                   "CREATE TABLE small_memory (v VARCHAR(255)) ENGINE=MEMORY;"
                   // The report itself fails for lack of space as well.
                   "DROP PROCEDURE insert_update_full_db_notification;"
                   "CREATE PROCEDURE insert_update_full_db_notification(IN confirmed TINYINT(1)) "
                   "INSERT INTO small_memory WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                   "WHERE n < 900) SELECT REPEAT('y', 250) FROM s");

    // Data-access objects over a connection manager that reports a lack of space to the handler, as the
    // application wires it.
    vqtest::RecordingReporter dataLog;
    dbc::ConnectionManager connections(dataLog, std::make_unique<dbc::my_sql::DriverImpl>(), database.settings(),
                                       nullptr, false, false, false, utils::defaultTimeSource());
    const auto catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeDataAccessFactory factory(&connections, *catalogue, dataLog);
    vqtest::RecordingReporter log;
    vqtest::FakeTimeSource time(utils::TimePoint(utils::Ticks(1'797'415'200LL * utils::kTicksPerSecond)));
    web::NotificationHandlerImpl handler(log, &factory, time);
    connections.setNotificationHandler(&handler);
    connections.purgeAllConnections();

    auto data = factory.create();
    try
    {
        fillTable(data);
        ADD_FAILURE() << "the table did not fill";
    }
    catch (const dbc::SQLException& e)
    {
        // The caller sees the database's own error, unchanged.
        EXPECT_TRUE(e.isTableFull()) << e.getErrorCode() << " " << e.what();
    }
    EXPECT_TRUE(log.contains("is full"));

    // With a working report, a second full table within the hour raises the notification.
    vqtest::createShippedMySqlSchemaWithUpdate(database);
    EXPECT_THROW(fillTable(data), dbc::SQLException);
    EXPECT_EQ(database.query("SELECT type, state FROM notifications"), "8\t0\n");
    EXPECT_TRUE(handler.hasActiveNotifications());
}

}  // namespace
