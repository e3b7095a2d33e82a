// What the console's hash routes read and write beside the block itself: a module's block state, the
// groups a block applies to, and the note a user leaves on a blocked executable; and the dashboard's grid of
// modules by popularity.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/AuditActor.h"
#include "db/access/BlockedHashesDataAccess.h"
#include "db/access/DigestColumn.h"
#include "db/access/HashBlockingDataAccess.h"
#include "db/access/ModuleBlockState.h"
#include "db/access/ModuleHashParameters.h"

#include "db/access/ModulesByPopularity.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

constexpr std::int32_t kOperationCommentAdded = static_cast<std::int32_t>(ah::ActionHistoryOperation::CommentAdded);

template <typename T, typename Read>
std::optional<T> readOptional(dbc::ResultSet& rows, std::uint32_t column, Read read)
{
    if (rows.isNull(column))
        return std::nullopt;
    return static_cast<T>(read(rows, column));
}

// The columns of both block-state statements, in their order.
da::ModuleBlockState readBlockState(dbc::ResultSet& rows)
{
    da::ModuleBlockState state;
    state.moduleId = rows.getInt64(0);
    state.identifier =
        utils::UniqueModuleIdentifier(da::readDigestColumn<20>(rows, 1), da::readDigestColumn<32>(rows, 2));
    const auto text = [](dbc::ResultSet& r, std::uint32_t c) { return r.getString(c); };
    const auto int64 = [](dbc::ResultSet& r, std::uint32_t c) { return r.getInt64(c); };
    state.name = readOptional<std::string>(rows, 3, text);
    state.seenCount = rows.getInt64(4);
    state.signer = readOptional<std::string>(rows, 5, text);
    state.popularity = readOptional<std::int64_t>(rows, 6, int64);
    state.reputation = readOptional<std::int32_t>(rows, 7, int64);
    state.signType = readOptional<std::int32_t>(rows, 8, int64);
    state.status = rows.getInt32(9);
    if (!rows.isNull(10))
        state.blocked = rows.getBool(10);
    state.clean = rows.getBool(11);
    return state;
}

// The first row's state; the rest of the rows are read through, so that the connection is free again.
std::optional<da::ModuleBlockState> firstBlockState(dbc::PreparedStatement& prepared)
{
    auto rows = prepared.executeQuery();
    if (!rows || !rows->next())
        return std::nullopt;
    const da::ModuleBlockState state = readBlockState(*rows);
    while (rows->next())
    {
    }
    return state;
}

}  // namespace

std::optional<da::ModuleBlockState>
HashBlockingDataAccess::getModuleBlockState(const utils::UniqueModuleIdentifier& identifier)
{
    if (identifier.empty())
        return std::nullopt;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ModuleBlockState> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_BLOCK_STATE_BY_HASH">()));
        da::bindModuleHashLookup(*prepared, identifier);
        return firstBlockState(*prepared);
    });
}

std::optional<da::ModuleBlockState> HashBlockingDataAccess::getModuleBlockStateById(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ModuleBlockState> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_BLOCK_STATE_BY_ID">()));
        prepared->setInt64(0, moduleId);
        return firstBlockState(*prepared);
    });
}

void HashBlockingDataAccess::insertTargets(ah::DatabaseObjectType type, std::int64_t objectId,
                                           const std::vector<int>& groupIds)
{
    if (groupIds.empty())
        return;
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
        for (const int groupId : groupIds)
        {
            prepared->setInt32(0, static_cast<std::int32_t>(type));
            prepared->setInt64(1, objectId);
            prepared->setInt32(2, groupId);
            prepared->executeUpdate();
        }
        return true;
    });
}

void HashBlockingDataAccess::removeAllTargets(ah::DatabaseObjectType type, std::int64_t objectId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        prepared->setInt64(1, objectId);
        prepared->executeUpdate();
        return true;
    });
}

std::size_t HashBlockingDataAccess::removeTargetsForObject(std::int64_t objectId, ah::DatabaseObjectType type,
                                                           const std::vector<int>& groupIds)
{
    if (groupIds.empty())
        return 0;
    std::size_t count = 0;
    // One row at a time, so that no list of ids is ever written into a statement's text.
    retrySqlTransaction([&](dbc::Connection* connection) {
        count = 0;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_TARGET_FOR_OBJECT">()));
        for (const int groupId : groupIds)
        {
            prepared->setInt32(0, static_cast<std::int32_t>(type));
            prepared->setInt64(1, objectId);
            prepared->setInt32(2, groupId);
            count += static_cast<std::size_t>(prepared->executeUpdate());
        }
        return true;
    });
    return count;
}

bool HashBlockingDataAccess::renewBlockedHashVersion(std::int64_t moduleId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        const std::int32_t version = reserveBannedHashesVersion() - 1;
        auto renew = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"RENEW_BLOCKED_HASH_VERSION">()));
        renew->setInt32(0, version + 1);
        renew->setInt64(1, moduleId);
        if (renew->executeUpdate() != 1)
            return false;
        // The row may have been ahead of this process's counter: the counter follows it, so that the next
        // change gets a version above this one.
        auto read = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_BLOCKED_HASH_VERSION">()));
        read->setInt64(0, moduleId);
        auto rows = read->executeQuery();
        if (rows && rows->next())
            BlockedHashesDataAccess(sharedCore()).getBannedHashesVersion(rows->getInt32(0) - 1);
        return true;
    });
}

bool HashBlockingDataAccess::addComment(std::int64_t objectId, ah::DatabaseObjectType type,
                                        const boost::uuids::uuid& author, const std::string& text,
                                        const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"ADD_COMMENT">()));
            prepared->setString(0, text);
            if (author.is_nil())
                prepared->setNullBinary(1);
            else
                prepared->setBytes(1, author.data, author.size());
            prepared->setInt64(2, objectId);
            prepared->setInt32(3, static_cast<std::int32_t>(type));
            if (prepared->executeUpdate() != 1)
                return false;
            std::uint32_t commentId = 0;
            connection->lastInsertId32(commentId);
            if (actor)
                records->emplace_back(objectId, static_cast<std::int64_t>(commentId), static_cast<std::int32_t>(type),
                                      kOperationCommentAdded, 0, actor->user, std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

std::vector<da::ModulesByPopularity> HashBlockingDataAccess::getModulesByPopularity(std::int32_t groupId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::ModulesByPopularity> cells;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULES_POPULARITY_GRID">()));
        prepared->setInt32(0, groupId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            cells.push_back({rows->getUInt32(0), rows->getUInt32(1), rows->getUInt32(2)});
        return cells;
    });
}

}  // namespace da
