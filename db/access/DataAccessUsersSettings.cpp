// All users' settings and presets at once, and the console users by name: what the database update
// needs to rewrite stored filters that named users by their names.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/TypedUuid.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/ConsoleUsersDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

// Named, not anonymous: the unity build puts several data-access files in one translation unit.
namespace users_settings_rows
{

using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

// A NULL column yields the nil UUID, because the value starts zeroed and getBytes is skipped.
// Otherwise the column is read into the UUID's own 16-byte buffer.
UserUuid userAt(dbc::ResultSet& rows, std::uint32_t column)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(column))
        rows.getBytes(column, uuid.data, uuid.size());
    return UserUuid(uuid);
}

}  // namespace users_settings_rows

namespace da
{

std::vector<da::UserSetting> ConsoleUsersDataAccess::getUsersSettings()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Declared inside the lambda so that a repeated attempt starts with an empty list; outside
        // it, rows collected before a failure would be returned twice.
        std::vector<da::UserSetting> settings;
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_USERS_SETTINGS">()))
                ->executeQuery();
        // A null result counts as no rows, so the caller gets an empty list. Columns are read by
        // position and must keep the order of the statement's select list.
        while (rows && rows->next())
            settings.push_back({users_settings_rows::userAt(*rows, 0), rows->getString(1), rows->getString(2)});
        return settings;
    });
}

std::vector<da::UserPreset> ConsoleUsersDataAccess::getUsersPresets()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::UserPreset> presets;
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_USERS_PRESETS">()))
                ->executeQuery();
        while (rows && rows->next())
            presets.push_back(
                {users_settings_rows::userAt(*rows, 0), rows->getString(1), rows->getString(2), rows->getString(3)});
        return presets;
    });
}

// Answers from the presence of a row alone; no column of it is read.
bool ConsoleUsersDataAccess::checkIfTalisoUsernameExists(const users_settings_rows::UserUuid& user)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TALISO_USERNAME">()));
        // The reverse of userAt: the nil UUID is bound as SQL NULL instead of sixteen zero bytes,
        // so both directions treat nil and NULL as the same user.
        if (user.uuid().is_nil())
            prepared->setNullBinary(0);
        else
            prepared->setBytes(0, user.uuid().data, user.uuid().size());
        auto rows = prepared->executeQuery();
        return rows && rows->next();
    });
}

std::optional<users_settings_rows::UserUuid> ConsoleUsersDataAccess::getTalisoUserUuid(const std::string& name)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<users_settings_rows::UserUuid> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TALISO_USER_UUID">()));
        prepared->setString(0, name);
        auto rows = prepared->executeQuery();
        // No row gives nullopt, while a row whose column is NULL gives a nil UUID inside the
        // optional. Callers can tell the two apart.
        if (!rows || !rows->next())
            return std::nullopt;
        return users_settings_rows::userAt(*rows, 0);
    });
}

}  // namespace da
