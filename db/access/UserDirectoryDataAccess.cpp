// The users' directory information as the views read it: a process owner with what the organisation's
// directory says about them.
#include <cstdint>
#include <string>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/UserDirectoryDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::optional<da::ExtendedUserInfo> UserDirectoryDataAccess::getUserInfo(std::int32_t userId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ExtendedUserInfo> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_USER_INFO">()));
        prepared->setInt32(0, userId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::ExtendedUserInfo info;
        info.userId = userId;
        info.userSsid = rows->getString(0);
        info.userName = rows->getString(1);
        info.description = dbc::getOptionalString(*rows, 2);
        info.realName = dbc::getOptionalString(*rows, 3);
        info.jobPosition = dbc::getOptionalString(*rows, 4);
        info.orgPosition = dbc::getOptionalString(*rows, 5);
        return info;
    });
}

}  // namespace da
