/*
 * Gives the delayed writer tests a database, a statement catalogue, a connection manager and a
 * recording log, all built anew for each test. Writers work through the manager, while query()
 * reads the outcome directly from the database as text. Retry waits go through a callback that
 * returns at once, so a test can check them in waits or change the database through onWait between
 * attempts.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/Statement.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace vqtest
{

// A database with the shipped schema, the delayed writers' connection manager, and retry waits that
// pass no time (each wait is recorded and may run a step of the test).
class DelayedWritersDb : public ::testing::Test
{
protected:
    DelayedWritersDb() { createShippedMySqlSchemaWithUpdate(database); }

    static std::unique_ptr<dbc::ConnectionManager> managerFor(const MariaDbDatabase& database, IReporting& sink)
    {
        return std::make_unique<dbc::ConnectionManager>(sink, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                        database.settings(), nullptr, false, false, false,
                                                        utils::defaultTimeSource());
    }

    dbc::RetryOptions retryOptions()
    {
        // The wait is recorded before the hook runs, so the hook finds the current one at the back
        // of the list. The hook is optional, and calling an empty std::function would throw.
        return dbc::RetryOptions{[this](std::int64_t ticks) {
                                     waits.push_back(ticks);
                                     if (onWait)
                                         onWait();
                                     return false;
                                 },
                                 3u};
    }

    static void run(dbc::Connection& connection, const std::string& sql)
    {
        connection.createStatement()->execute(dbc::SqlRequest(0, sql));
    }

    // The client's tab-separated output, without the last line break.
    std::string query(const std::string& sql) const
    {
        std::string text = database.query(sql);
        // Only trailing breaks go, so two rows still come back separated by one line break, and an
        // empty result stays an empty string.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    RecordingReporter log{0};
    MariaDbDatabase database{"delayed"};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = shippedMySqlCatalogue();
    // Built from log and database, so it must be declared after both; it is then also destroyed
    // before them.
    std::unique_ptr<dbc::ConnectionManager> connections = managerFor(database, log);
    std::vector<std::int64_t> waits;
    std::function<void()> onWait;
};

}  // namespace vqtest
