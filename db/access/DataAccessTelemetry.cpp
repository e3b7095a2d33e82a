// What the telemetry of the server asks of the database.
#include "db/Connection.h"
#include "db/access/TelemetryDataAccess.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::uint32_t TelemetryDataAccess::getClientsCount()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_NUMBER_OF_CLIENTS">()))
                ->executeQuery();
        return rows && rows->next() ? rows->getUInt32(0) : 0U;
    });
}

da::DbTelemetryInfo TelemetryDataAccess::getDbTelemetryInfo()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::DbTelemetryInfo info;
        auto versionRows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_DBMS_VERSION">()));
        if (versionRows && versionRows->next())
            info.version = versionRows->getString(0);
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TABLES_INFO">()));
        prepared->setString(0, connectionManager()->getConnectionSettings().database);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            info.tables.emplace_back(rows->getString(0),
                                     static_cast<std::int64_t>(static_cast<std::uint32_t>(rows->getUInt64(1))));
        return info;
    });
}

std::optional<da::DailyEventsSummary> TelemetryDataAccess::getSummaryDailyEventsFromYesterday()
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::DailyEventsSummary> {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"SUMMARY_DAILY_EVENTS_FROM_YESTERDAY">()));
        if (!rows || !rows->next() || rows->isNull(0) || rows->isNull(1) || rows->isNull(2))
            return std::nullopt;
        return da::DailyEventsSummary{rows->getInt64(0), rows->getInt64(1), rows->getInt64(2)};
    });
}

}  // namespace da
