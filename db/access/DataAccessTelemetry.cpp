// What the telemetry of the server asks of the database.
#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

bool DataAccess::getClientsCount(std::uint32_t* count)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_NUMBER_OF_CLIENTS">()))
                ->executeQuery();
        if (rows && rows->next())
            *count = rows->getUInt32(0);
        return true;
    });
}

bool DataAccess::getDbTelemetryInfo(std::string* version, std::vector<std::pair<std::string, std::int64_t>>* tables)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto versionRows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_DBMS_VERSION">()));
        if (versionRows && versionRows->next())
            *version = versionRows->getString(0);
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TABLES_INFO">()));
        prepared->setString(0, m_connectionManager->getConnectionSettings().database);
        auto rows = prepared->executeQuery();
        tables->clear();
        while (rows && rows->next())
            tables->emplace_back(rows->getString(0),
                                 static_cast<std::int64_t>(static_cast<std::uint32_t>(rows->getUInt64(1))));
        return true;
    });
}

bool DataAccess::getSummaryDailyEventsFromYesterday(std::int64_t* received, std::int64_t* stored,
                                                    std::int64_t* perClient)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"SUMMARY_DAILY_EVENTS_FROM_YESTERDAY">()));
        if (!rows || !rows->next() || rows->isNull(0) || rows->isNull(1) || rows->isNull(2))
            return false;
        *received = rows->getInt64(0);
        *stored = rows->getInt64(1);
        *perClient = rows->getInt64(2);
        return true;
    });
}

}  // namespace da
