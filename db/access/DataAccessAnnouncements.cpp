// The console's count of visible active notifications and the cloud announcements its users closed.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/access/NotificationsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// A nil id is stored as NULL.
void bindUuidOrNull(dbc::PreparedStatement& statement, int index, const boost::uuids::uuid& uuid)
{
    if (uuid.is_nil())
        statement.setNullBinary(index);
    else
        statement.setBytes(index, uuid.data, uuid.size());
}

}  // namespace

std::int64_t
NotificationsDataAccess::getNumberOfAccessibleActiveNotifications(const std::vector<std::int32_t>& accessGroupIds)
{
    if (accessGroupIds.empty())
        return 0;
    std::string joined;
    for (const std::int32_t id : accessGroupIds)
        joined += (joined.empty() ? "" : ",") + std::to_string(id);
    return retrySqlValue([&](dbc::Connection* connection) {
        const auto& statement =
            statements().getStatement(dbc::sqlStatement<"GET_NUMBER_OF_ACCESSIBLE_ACTIVE_NOTIFICATIONS">());
        // The ids are integers formatted by the server, never text from outside.
        auto rows = connection
                        ->prepareStatement(
                            dbc::SqlRequest(statement.statementId, fmt::format(fmt::runtime(statement.text), joined)))
                        ->executeQuery();
        std::int64_t count = 0;
        if (rows && rows->next())
            count = rows->getInt64(0);
        return count;
    });
}

std::vector<boost::uuids::uuid>
NotificationsDataAccess::getClosedAnnouncements(const utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>& user)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CLOSED_ANNOUNCEMENTS_FOR_USER">()));
        bindUuidOrNull(*prepared, 0, user.uuid());
        std::vector<boost::uuids::uuid> read;
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            boost::uuids::uuid id{};
            if (!rows->isNull(0))
                rows->getBytes(0, id.data, id.size());
            read.push_back(id);
        }
        return read;
    });
}

void NotificationsDataAccess::markAnnouncementAsClosed(const da::Announcement& announcement)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"STORE_ANNOUNCEMENT">()));
        bindUuidOrNull(*prepared, 0, announcement.userUuid.uuid());
        bindUuidOrNull(*prepared, 1, announcement.publicId);
        prepared->executeUpdate();
        return true;
    });
}

void NotificationsDataAccess::purgeOldAnnouncements(const std::vector<boost::uuids::uuid>& currentIds)
{
    retrySqlCall([&](dbc::Connection* connection) {
        if (currentIds.empty())
        {
            connection
                ->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"PURGE_ALL_ANNOUNCEMENTS">()))
                ->executeUpdate();
            return true;
        }
        // Binary literals of the ids' bytes: hexadecimal digits only, never text from outside.
        std::string literals;
        for (const boost::uuids::uuid& id : currentIds)
        {
            literals += literals.empty() ? "0x" : ",0x";
            for (const std::uint8_t byte : id)
                literals += fmt::format("{:02X}", byte);
        }
        const auto& statement = statements().getStatement(dbc::sqlStatement<"PURGE_ANNOUNCEMENTS_BY_PUBLIC_ID">());
        connection
            ->prepareCachedStatement(
                dbc::SqlRequest(statement.statementId, fmt::format(fmt::runtime(statement.text), literals)))
            ->executeUpdate();
        return true;
    });
}

}  // namespace da
