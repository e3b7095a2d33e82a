// What the telemetry of the server asks of the database.
#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

bool DataAccess::getClientsCount(std::uint32_t* count)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_NUMBER_OF_CLIENTS))
                        ->executeQuery();
        if (rows && rows->next())
            *count = rows->getUInt32(0);
        return true;
    });
}
