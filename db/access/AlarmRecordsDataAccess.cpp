// Alarm records and resolution: the computer and group lookups the console's rights checks start from.
#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AlarmRecordsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Column 0 of the first row as an int; empty without a row.
std::optional<std::int32_t> readFirstInt(dbc::PreparedStatement& prepared)
{
    auto rows = prepared.executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    return rows->getInt32(0);
}

}  // namespace

std::optional<std::int32_t> AlarmRecordsDataAccess::getMachineByUuid(const boost::uuids::uuid& uuid)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_MACHINE_BY_UUID">()));
        // The nil UUID stands for "none" and goes as NULL, which the statement matches with nothing stored.
        if (uuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, uuid.data, uuid.size());
        return readFirstInt(*prepared);
    });
}

std::optional<std::int32_t> AlarmRecordsDataAccess::getGroupIdForAlarm(std::int32_t alarmId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_ID_FOR_ALARM">()));
        prepared->setInt32(0, alarmId);
        return readFirstInt(*prepared);
    });
}

std::optional<std::int32_t> AlarmRecordsDataAccess::getGroupIdForProcess(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_ID_FOR_PROCESS">()));
        prepared->setInt64(0, processId);
        return readFirstInt(*prepared);
    });
}

}  // namespace da
