// Computer groups and computers: the stored tree, its changes, and the per-computer data the groups model reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/errors/DomainError.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccessTime.h"
#include "db/access/GroupsDataAccess.h"
#include "db/access/InsertedRowId.h"
#include "db/access/UuidColumns.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Names go to the database as at most 256 UTF-16 units, never splitting a surrogate pair.
constexpr std::size_t kNodeNameUnits = 256;
constexpr const char* kRemovedFlagTable = "tmp_groups_removed_flag";
constexpr const char* kRemovedFlagColumns = "group_id INT PRIMARY KEY";

std::u16string storedNodeName(std::string_view utf8)
{
    return da::cutUtf16(utils::toWideReplacing(utf8), kNodeNameUnits);
}

// A time the database does not hold reads with fields out of their calendar ranges.
std::tm readNodeTimeOrAbsent(dbc::ResultSet& rows, std::uint32_t index)
{
    if (rows.isNull(index))
    {
        std::tm absent{};
        absent.tm_mon = -1;
        absent.tm_mday = -1;
        absent.tm_hour = -1;
        absent.tm_min = -1;
        absent.tm_sec = -1;
        return absent;
    }
    return rows.getDateTime(index);
}

}  // namespace

std::vector<da::GroupInfoAndParentId> GroupsDataAccess::getAllGroups()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::GroupInfoAndParentId> read;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALL_GROUPS_INFO">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::GroupInfoAndParentId group;
            group.id = rows->getInt32(0);
            group.name = rows->getString(1);
            group.uuid = da::readUuidOrNil(*rows, 4);
            group.isComputer = rows->getInt32(3) == 0;
            group.locationType = rows->getInt32(5);
            group.tenantUuid = da::NodeUuid(da::readUuidOrNil(*rows, 6));
            // The root never has a parent, whatever its row says.
            if (!rows->isNull(2) && group.uuid != da::rootGroupUuid)
                group.parentId = rows->getInt32(2);
            read.push_back(std::move(group));
        }
        return read;
    });
}

std::optional<da::Groups> GroupsDataAccess::getRootGroupId()
{
    da::Groups groups;
    groups.groups = getAllGroups();
    const auto root = std::find_if(groups.groups.begin(), groups.groups.end(),
                                   [](const da::GroupInfoAndParentId& g) { return g.uuid == da::rootGroupUuid; });
    if (root == groups.groups.end())
        return std::nullopt;
    groups.rootGroupId = root->id;
    return groups;
}

std::set<std::int32_t> GroupsDataAccess::getAllGroupIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALL_GROUP_IDS">()));
        auto rows = prepared->executeQuery();
        std::set<std::int32_t> ids;
        while (rows && rows->next())
            ids.insert(rows->getInt32(0));
        return ids;
    });
}

std::optional<da::GroupInfo> GroupsDataAccess::getGroupDataByUuidAndFqdn(const da::NodeUuid& uuid,
                                                                         std::string_view name)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::GroupInfo> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_DATA_BY_UUID_AND_FQDN">()));
        da::bindUuidOrNull(*prepared, 0, uuid);
        prepared->setWString(1, storedNodeName(name));
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::GroupInfo info;
        info.id = rows->getInt32(0);
        info.name = rows->getString(1);
        info.isComputer = (rows->getInt64(2) & 1) != 0;
        info.locationType = rows->getInt32(3);
        info.tenantUuid = da::NodeUuid(da::readUuidOrNil(*rows, 4));
        return info;
    });
}

da::NewGroup GroupsDataAccess::newGroup(const da::GroupInfo& info, EClientConnectionInfo connection)
{
    if (const std::optional<da::GroupInfo> found = getGroupDataByUuidAndFqdn(da::NodeUuid(info.uuid), info.name))
        return da::NewGroup{found->id, found->name, false};
    da::NewGroup stored{0, info.name, false};
    retrySqlTransaction([&](dbc::Connection* db) {
        stored.computerCreated = false;
        auto insert =
            db->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_CLIENTS_GROUP">()));
        da::bindUuidOrNull(*insert, 0, info.uuid);
        insert->setWString(1, storedNodeName(info.name));
        insert->setUInt32(2, info.isComputer ? 0U : 1U);
        insert->setInt32(3, info.locationType);
        da::bindUuidOrNull(*insert, 4, info.tenantUuid);
        // The throw undoes the transaction: a node without an id must not stay stored, nor be cached as id 0.
        const std::optional<std::int32_t> id = da::insertRowGettingId32(*insert, *db);
        if (!id)
            throw utils::DomainError(utils::ErrorCode::Internal, "The new computer group has no id");
        stored.id = *id;
        if (info.isComputer)
        {
            ESqlStatement statement = dbc::sqlStatement<"INSERT_CLIENT">();
            if (connection == EClientConnectionInfo::EventsUpload)
                statement = dbc::sqlStatement<"INSERT_CLIENT_ON_CONNECTED">();
            else if (connection == EClientConnectionInfo::StatusCheck)
                statement = dbc::sqlStatement<"INSERT_CLIENT_ON_STATUS_CHECK">();
            auto client = db->prepareCachedStatement(statements().getStatement(statement));
            client->setInt32(0, stored.id);
            client->executeUpdate();
            stored.computerCreated = true;
        }
        return true;
    });
    return stored;
}

void GroupsDataAccess::removeGroup(std::int32_t id)
{
    retrySqlCall([&](dbc::Connection* connection) {
        // The computer's own row goes with the node's (the schema cascades the delete).
        connection->createStatement()->execute(statements().formatStatement(dbc::sqlStatement<"REMOVE_GROUP">(), id));
        return true;
    });
}

void GroupsDataAccess::updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_GROUP_FQDN_AND_UUID">()));
        da::bindUuidOrNull(*prepared, 0, node.uuid);
        prepared->setWString(1, da::cutUtf16(node.name, kNodeNameUnits));
        prepared->setInt32(2, id);
        prepared->executeUpdate();
        return true;
    });
}

void GroupsDataAccess::updateGroupParent(std::int32_t id, std::int32_t parentId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_GROUP_PARENT">()));
        prepared->setInt32(0, id);
        prepared->setInt32(1, parentId);
        prepared->executeUpdate();
        return true;
    });
}

std::optional<da::GroupMachineInfo> GroupsDataAccess::getGroupMachineDataFromDb(std::int32_t id)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::GroupMachineInfo> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_MACHINE_DATA">()));
        prepared->setInt32(0, id);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::GroupMachineInfo read;
        read.osVersion = rows->isNull(3) ? std::string() : rows->getString(3);
        read.osFamily = rows->isNull(0) ? 3 : rows->getInt32(0);
        read.osArchitecture = rows->isNull(1) ? 0 : rows->getInt32(1);
        read.supportsNetworkIsolation = !rows->isNull(2) && rows->getBool(2);
        return read;
    });
}

std::optional<da::MachineContactTimes> GroupsDataAccess::getMachineConnectionAndStatusCheckInfo(std::int32_t machineId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::MachineContactTimes> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MACHINE_CONNECTION_AND_STATUS_CHECK_INFO">()));
        prepared->setInt32(0, machineId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return da::MachineContactTimes{readNodeTimeOrAbsent(*rows, 0), readNodeTimeOrAbsent(*rows, 1)};
    });
}

void GroupsDataAccess::markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed)
{
    dbc::BulkLoadFile file(statements(), configuration());
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        for (const std::int32_t id : ids)
        {
            serializer->writeInt(id, 4, false);
            serializer->endRow();
        }
        return true;
    });
    retrySqlCall([&](dbc::Connection* connection) {
        const dbc::SqlIdentifier table(
            statements().formatStatement(dbc::sqlStatement<"TEMP_TABLE">(), dbc::SqlFragment(kRemovedFlagTable)).text);
        connection->createStatement()->execute(statements().formatStatement(
            dbc::sqlStatement<"CREATE_TEMPORARY_TABLE_IF_NOT_EXISTS">(), table, dbc::SqlFragment(kRemovedFlagColumns)));
        // The table stays on the connection for its next user, who must find it empty.
        const dbc::SqlRequest empty = statements().formatStatement(dbc::sqlStatement<"TRUNCATE_TABLE">(), table);
        connection->createStatement()->execute(empty);
        try
        {
            file.loadIntoTable(connection, table.name(), "group_id");
            auto prepared = connection->prepareStatement(
                statements().formatStatement(dbc::sqlStatement<"UPDATE_CLIENT_REMOVED_FLAG">(), table));
            prepared->setBool(0, removed);
            prepared->executeUpdate();
        }
        catch (...)
        {
            try
            {
                connection->createStatement()->execute(empty);
            }
            catch (...)
            {
                // The connection is likely gone with its temporary table; the first error is the one to report.
            }
            throw;
        }
        connection->createStatement()->execute(empty);
        return true;
    });
}

std::optional<bool> GroupsDataAccess::isGroupRemoved(std::int32_t id)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<bool> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CLIENT_REMOVED_FLAG">()));
        prepared->setInt32(0, id);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getBool(0);
    });
}

void GroupsDataAccess::updateLocationType(std::int32_t id, std::int32_t type)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_LOCATION_TYPE">()));
        prepared->setInt32(0, type);
        prepared->setInt32(1, id);
        prepared->executeUpdate();
        return true;
    });
}

void GroupsDataAccess::updateTenantUuid(std::int32_t id, const da::NodeUuid& tenant)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_TENANT_UUID">()));
        da::bindUuidOrNull(*prepared, 0, tenant);
        prepared->setInt32(1, id);
        prepared->executeUpdate();
        return true;
    });
}

bool GroupsDataAccess::groupHasAlarms(std::int32_t groupId)
{
    // A database without stored alarms has no statement for them, and no alarms.
    if (statements().getStatement(dbc::sqlStatement<"GROUP_HAS_ALARMS">()).text.empty())
        return false;
    bool has = false;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GROUP_HAS_ALARMS">()));
        prepared->setInt32(0, groupId);
        auto rows = prepared->executeQuery();
        has = rows && rows->next() && rows->getBool(0);
        return true;
    });
    return has;
}

}  // namespace da
