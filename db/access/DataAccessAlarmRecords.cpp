// Alarm records and resolution: the computer and group lookups the console's rights checks start from.
#include <cstdint>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Reads column 0 of the first row as an int; false without a row, leaving the output untouched.
bool readFirstInt(dbc::PreparedStatement& prepared, std::int32_t* value)
{
    auto rows = prepared.executeQuery();
    if (!rows || !rows->next())
        return false;
    *value = rows->getInt32(0);
    return true;
}

}  // namespace

bool DataAccess::getMachineByUuid(const boost::uuids::uuid& uuid, std::int32_t* machineId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_MACHINE_BY_UUID">()));
        // The nil UUID stands for "none" and goes as NULL, which the statement matches with nothing stored.
        if (uuid.is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, uuid.data, uuid.size());
        return readFirstInt(*prepared, machineId);
    });
}

bool DataAccess::getGroupIdForAlarm(std::int32_t alarmId, std::int32_t* groupId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_ID_FOR_ALARM">()));
        prepared->setInt32(0, alarmId);
        return readFirstInt(*prepared, groupId);
    });
}

bool DataAccess::getGroupIdForProcess(std::int64_t processId, std::int32_t* groupId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_ID_FOR_PROCESS">()));
        prepared->setInt64(0, processId);
        return readFirstInt(*prepared, groupId);
    });
}

}  // namespace da
