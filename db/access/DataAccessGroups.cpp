// Computer groups and computers: the stored tree, its changes, and the per-computer data the groups model reads.
#include <algorithm>
#include <cstring>
#include <string>

#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/access/DataAccess.h"
#include "db/access/DataAccessTime.h"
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

void bindNodeUuid(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& uuid)
{
    // The all-zero UUID means "none" and is stored as NULL.
    if (uuid.is_nil())
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, uuid.data, uuid.size());
}

boost::uuids::uuid readNodeUuid(dbc::ResultSet& rows, std::uint32_t index)
{
    boost::uuids::uuid uuid{};
    if (!rows.isNull(index))
        rows.getBytes(index, uuid.data, uuid.size());
    return uuid;
}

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

bool DataAccess::getAllGroups(std::vector<da::GroupInfoAndParentId>* groups)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        std::vector<da::GroupInfoAndParentId> read;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALL_GROUPS_INFO">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::GroupInfoAndParentId group;
            group.id = rows->getInt32(0);
            group.name = rows->getString(1);
            group.uuid = readNodeUuid(*rows, 4);
            group.isComputer = rows->getInt32(3) == 0;
            group.locationType = rows->getInt32(5);
            group.tenantUuid = da::NodeUuid(readNodeUuid(*rows, 6));
            // The root never has a parent, whatever its row says.
            if (!rows->isNull(2) && group.uuid != da::rootGroupUuid)
                group.parentId = rows->getInt32(2);
            read.push_back(std::move(group));
        }
        // A retried attempt starts again from the rows it reads itself.
        groups->insert(groups->end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
        return true;
    });
}

bool DataAccess::getRootGroupId(da::Groups* groups)
{
    if (!getAllGroups(&groups->groups))
        return false;
    const auto root = std::find_if(groups->groups.begin(), groups->groups.end(),
                                   [](const da::GroupInfoAndParentId& g) { return g.uuid == da::rootGroupUuid; });
    if (root == groups->groups.end())
        return false;
    groups->rootGroupId = root->id;
    return true;
}

bool DataAccess::getAllGroupIds(std::set<std::int32_t>* ids)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_ALL_GROUP_IDS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ids->insert(rows->getInt32(0));
        return true;
    });
}

bool DataAccess::getGroupDataByUuidAndFqdn(const da::NodeUuid& uuid, std::string_view name, da::GroupInfo* info)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_DATA_BY_UUID_AND_FQDN">()));
        bindNodeUuid(*prepared, 0, uuid);
        prepared->setWString(1, storedNodeName(name));
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        info->id = rows->getInt32(0);
        info->name = rows->getString(1);
        info->isComputer = (rows->getInt64(2) & 1) != 0;
        info->locationType = rows->getInt32(3);
        info->tenantUuid = da::NodeUuid(readNodeUuid(*rows, 4));
        return true;
    });
}

bool DataAccess::newGroup(da::GroupInfo* info, EClientConnectionInfo connection, bool* created)
{
    *created = false;
    da::GroupInfo found;
    if (getGroupDataByUuidAndFqdn(da::NodeUuid(info->uuid), info->name, &found))
    {
        info->id = found.id;
        info->name = found.name;
        return true;
    }
    return retrySqlTransaction([&](dbc::Connection* db) {
        auto insert =
            db->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_CLIENTS_GROUP">()));
        bindNodeUuid(*insert, 0, info->uuid);
        insert->setWString(1, storedNodeName(info->name));
        insert->setUInt32(2, info->isComputer ? 0U : 1U);
        insert->setInt32(3, info->locationType);
        bindNodeUuid(*insert, 4, info->tenantUuid);
        insert->executeUpdate();
        std::uint32_t id = 0;
        if (!db->lastInsertId32(id))
            return false;
        info->id = static_cast<std::int32_t>(id);
        if (info->isComputer)
        {
            ESqlStatement statement = dbc::sqlStatement<"INSERT_CLIENT">();
            if (connection == EClientConnectionInfo::EventsUpload)
                statement = dbc::sqlStatement<"INSERT_CLIENT_ON_CONNECTED">();
            else if (connection == EClientConnectionInfo::StatusCheck)
                statement = dbc::sqlStatement<"INSERT_CLIENT_ON_STATUS_CHECK">();
            auto client = db->prepareCachedStatement(statements().getStatement(statement));
            client->setInt32(0, info->id);
            client->executeUpdate();
            *created = true;
        }
        return true;
    });
}

bool DataAccess::removeGroup(std::int32_t id)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        // The computer's own row goes with the node's (the schema cascades the delete).
        connection->createStatement()->execute(statements().formatStatement(dbc::sqlStatement<"REMOVE_GROUP">(), id));
        return true;
    });
}

bool DataAccess::updateGroupFqdnUuid(std::int32_t id, const NodeInfo& node)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_GROUP_FQDN_AND_UUID">()));
        bindNodeUuid(*prepared, 0, node.uuid);
        prepared->setWString(1, da::cutUtf16(node.name, kNodeNameUnits));
        prepared->setInt32(2, id);
        prepared->executeUpdate();
        return true;
    });
}

bool DataAccess::updateGroupParent(std::int32_t id, std::int32_t parentId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_GROUP_PARENT">()));
        prepared->setInt32(0, id);
        prepared->setInt32(1, parentId);
        prepared->executeUpdate();
        return true;
    });
}

bool DataAccess::getGroupMachineDataFromDb(std::int32_t id, da::GroupMachineInfo* info)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_GROUP_MACHINE_DATA">()));
        prepared->setInt32(0, id);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        da::GroupMachineInfo read;
        read.osVersion = rows->isNull(3) ? std::string() : rows->getString(3);
        read.osFamily = rows->isNull(0) ? 3 : rows->getInt32(0);
        read.osArchitecture = rows->isNull(1) ? 0 : rows->getInt32(1);
        read.supportsNetworkIsolation = !rows->isNull(2) && rows->getBool(2);
        *info = std::move(read);
        return true;
    });
}

bool DataAccess::getMachineConnectionAndStatusCheckInfo(std::int32_t machineId, std::tm* lastConnected,
                                                        std::tm* lastStatusCheck)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MACHINE_CONNECTION_AND_STATUS_CHECK_INFO">()));
        prepared->setInt32(0, machineId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        *lastConnected = readNodeTimeOrAbsent(*rows, 0);
        *lastStatusCheck = readNodeTimeOrAbsent(*rows, 1);
        return true;
    });
}

bool DataAccess::markGroupsWithRemoved(const std::vector<std::int32_t>& ids, bool removed)
{
    dbc::BulkLoadFile file(statements(), m_configuration);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        for (const std::int32_t id : ids)
        {
            serializer->writeInt(id, 4, false);
            serializer->endRow();
        }
        return true;
    });
    return retrySqlCall([&](dbc::Connection* connection) {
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

bool DataAccess::isGroupRemoved(std::int32_t id, bool& removed)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_CLIENT_REMOVED_FLAG">()));
        prepared->setInt32(0, id);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        removed = rows->getBool(0);
        return true;
    });
}

bool DataAccess::updateLocationType(std::int32_t id, std::int32_t type)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_LOCATION_TYPE">()));
        prepared->setInt32(0, type);
        prepared->setInt32(1, id);
        prepared->executeUpdate();
        return true;
    });
}

bool DataAccess::updateTenantUuid(std::int32_t id, const da::NodeUuid& tenant)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_TENANT_UUID">()));
        bindNodeUuid(*prepared, 0, tenant);
        prepared->setInt32(1, id);
        prepared->executeUpdate();
        return true;
    });
}

bool DataAccess::groupHasAlarms(std::int32_t groupId)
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
