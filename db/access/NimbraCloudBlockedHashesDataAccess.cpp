/*
 * Stores blocked hashes as the cloud rule service sends them and lifts the blocks it no longer
 * lists. Both calls take the same path: they reserve a banned-hashes version, stamp it on the rows
 * they write, pass the number before it to getBannedHashesVersion and bring the group targets into
 * line. The insert call handles one hash and fails unless exactly one row was written. The unblock
 * call takes the complete list of module ids to keep and hands the reserved version back when no
 * row changed.
 */
#include "db/access/NimbraCloudBlockedHashesDataAccess.h"

// The blocked hashes that the cloud rule service owns: stored as the cloud sends them, with their groups
// as targets, under a banned-hashes version of their own.
#include <atomic>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/BannedVersionCounter.h"
#include "db/access/BlockedHashesDataAccess.h"
#include "db/access/BlockedModulesRows.h"
#include "db/access/CloudObjectTargets.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

bool NimbraCloudBlockedHashesDataAccess::insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto lookup = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NIMBRA_BLOCKED_HASH_INFO">()));
        lookup->setInt64(0, info.id);
        auto rows = lookup->executeQuery();
        std::optional<std::pair<bool, bool>> stored;
        if (rows && rows->next())
            stored.emplace(rows->getInt32(0) != 0, rows->getInt32(1) != 0);
        // Both flags are copied out by now; the result is released before further statements run
        // on the same connection.
        rows.reset();
        // The reserved number is used below as version + 1: a reservation of 8 gives 7 here, rows
        // stamped with 8 and a getBannedHashesVersion call with 7.
        const std::int32_t version = reserveBannedHashesVersion() - 1;

        // Only the two flags decide whether the hash changed. They were read as "not zero", so any
        // non-zero column compares equal to true.
        if (stored && stored->first == info.blocked && stored->second == info.shouldClean)
        {
            // Unchanged: its groups may have changed, and agents fetch it again with the next version.
            replaceTargets(*connection, statements(), blockedHashObjectType(), info.id,
                           groupIdsByUuids(*connection, statements(), info.targetUuids));
            auto renew = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_BLOCKED_HASH_VERSION">()));
            renew->setInt32(0, version + 1);
            renew->setInt64(1, info.id);
            if (renew->executeUpdate() != 1)
                return false;
            BlockedHashesDataAccess(sharedCore()).getBannedHashesVersion(version);
            return true;
        }

        // No row exists for this module id yet. The id comes from the caller and is not generated
        // by the insert, so it can be used for the targets without reading it back.
        if (!stored)
        {
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_BLOCKED_HASH">()));
            insert->setInt64(0, info.id);
            insert->setInt32(1, info.blocked ? 1 : 0);
            insert->setInt32(2, info.shouldClean ? 1 : 0);
            insert->setInt32(3, version + 1);
            if (insert->executeUpdate() != 1)
                return false;
        }
        else
        {
            reporting().debug("Updating Nimbra blocked hash [SHA1: {}, SHA256: {}] - blocked: {}, shouldClean: {}",
                              info.sha1, info.sha256, info.blocked, info.shouldClean);
            auto update = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_BLOCKED_HASH">()));
            update->setInt32(0, info.blocked ? 1 : 0);
            update->setInt32(1, info.shouldClean ? 1 : 0);
            update->setInt32(2, version + 1);
            update->setInt64(3, info.id);
            if (update->executeUpdate() != 1)
                return false;
        }
        BlockedHashesDataAccess(sharedCore()).getBannedHashesVersion(version);
        replaceTargets(*connection, statements(), blockedHashObjectType(), info.id,
                       groupIdsByUuids(*connection, statements(), info.targetUuids));
        return true;
    });
}

bool NimbraCloudBlockedHashesDataAccess::unblockNotPresentNimbraBlockedHashes(
    const std::vector<std::int64_t>& keptModuleIds)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        // Reserved before it is known whether any row will change, because the update itself has
        // to write the number.
        const std::int32_t version = reserveBannedHashesVersion() - 1;
        // The ids are numbers the caller holds, written in decimal: no text of theirs reaches the SQL.
        const dbc::SqlRequest request =
            keptModuleIds.empty()
                ? statements().getStatement(dbc::sqlStatement<"UNBLOCK_ALL_NIMBRA_BLOCKED_HASHES">())
                : statements().formatStatement(dbc::sqlStatement<"UNBLOCK_NIMBRA_BLOCKED_HASHES">(),
                                               dbc::SqlFragment(fmt::format("{}", fmt::join(keptModuleIds, ","))));
        // The SQL text varies with the ids to keep, so the statement is prepared directly and not
        // taken from the cache.
        auto unblock = connection->prepareStatement(request);
        unblock->setInt32(0, version + 1);
        // No row carries the reserved number, so it is given back and no targets need clearing.
        if (unblock->executeUpdate() == 0)
        {
            releaseBannedHashesVersion(version + 1);
            return true;
        }
        BlockedHashesDataAccess(sharedCore()).getBannedHashesVersion(version);

        auto unblocked = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_UNBLOCKED_NIMBRA_BLOCKED_HASHES">()));
        // Binds the number before the one just stamped: with 8 reserved, the rows were stamped 8
        // and 7 is bound here.
        unblocked->setInt32(0, version);
        auto rows = unblocked->executeQuery();
        // The ids are gathered first and the result closed, because replaceTargets runs its own
        // statements on this connection. The empty list passed to it leaves an unblocked hash
        // without groups.
        std::vector<std::int64_t> moduleIds;
        while (rows && rows->next())
            moduleIds.push_back(rows->getInt64(0));
        rows.reset();
        for (const std::int64_t moduleId : moduleIds)
            replaceTargets(*connection, statements(), blockedHashObjectType(), moduleId, {});
        return true;
    });
}

}  // namespace da
