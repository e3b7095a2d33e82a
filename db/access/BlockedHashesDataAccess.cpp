// Blocked hashes and module state: blocking, cleaning and unblocking executables with the banned-hashes
// version agents compare against, the module safe flag and the module's state in the cloud sandbox.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/BannedVersionCounter.h"
#include "db/access/BlockedHashesDataAccess.h"
#include "db/access/BlockedModulesRows.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ModuleHashParameters.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Audit operations and the object type of executables.
constexpr std::int32_t kExecutableObjectType = static_cast<std::int32_t>(ah::DatabaseObjectType::Executable);
constexpr std::int32_t kOperationUnsafe = static_cast<std::int32_t>(ah::ActionHistoryOperation::Unsafe);
constexpr std::int32_t kOperationSafe = static_cast<std::int32_t>(ah::ActionHistoryOperation::Safe);
constexpr std::int32_t kOperationUnbanned = static_cast<std::int32_t>(ah::ActionHistoryOperation::Unbanned);
constexpr std::int32_t kOperationBanned = static_cast<std::int32_t>(ah::ActionHistoryOperation::Banned);
constexpr std::int32_t kOperationCleaned = static_cast<std::int32_t>(ah::ActionHistoryOperation::Cleaned);
// A bit mask and not an ordinal: setModuleFlag binds it as it is to set the flag and complemented
// to clear it.
constexpr std::int32_t kSafeFlag = 2;

constexpr const char* kUnknownModule = "Module hash not in module table!";

// The stored module with one of the identifier's hashes, preferring the one whose SHA-1 matches too;
// 0 when none is stored.
std::int64_t moduleIdByHash(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                            const utils::UniqueModuleIdentifier& identifier)
{
    // With neither hash there is nothing to look up, so the query is skipped and the answer is the
    // same 0 as for an unknown module.
    if (!identifier.sha1 && !identifier.sha256)
        return 0;
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_MODULE_BY_HASH">()));
    da::bindModuleHashLookup(*prepared, identifier);
    auto rows = prepared->executeQuery();
    // The first row alone is read, so the preference among several matches rests on the order in
    // which the statement returns them. A missing result set counts as no match.
    return rows && rows->next() ? rows->getInt64(0) : 0;
}

// The key pair of the blocking statements: SHA-1 then SHA-256, each a binary NULL when absent.
void bindKeyPair(dbc::PreparedStatement& prepared, const utils::UniqueModuleIdentifier& identifier)
{
    // Both positions are bound on every path, which keeps the numbering fixed: the caller's own
    // parameters start at index 2 whether or not a hash is absent.
    if (identifier.sha1)
        prepared.setBytes(0, identifier.sha1->data(), identifier.sha1->size());
    else
        prepared.setNullBinary(0);
    if (identifier.sha256)
        prepared.setBytes(1, identifier.sha256->data(), identifier.sha256->size());
    else
        prepared.setNullBinary(1);
}

// Mirrors the block on the module's own row (flag 1), which the console's lists of executables read.
void setBlockedFlag(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int64_t moduleId,
                    bool blocked)
{
    // The count of affected rows is not checked, so a module row that has gone in the meantime
    // does not fail the block or unblock.
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"SET_MODULE_BLOCKED_FLAG">()));
    prepared->setInt32(0, blocked ? 1 : 0);
    prepared->setInt64(1, moduleId);
    prepared->executeUpdate();
}

}  // namespace

std::int32_t BlockedHashesDataAccess::getBannedHashesVersion(std::optional<std::int32_t> seenVersion)
{
    std::atomic<std::int32_t>& counter = bannedHashesCounter();
    // Without a seen version this is a plain read. With one, the counter ends above it: seen 7
    // turns a counter of 5 into 8, while a counter of 9 stays 9.
    if (!seenVersion)
        return counter.load();
    return da::raiseBannedVersionCounter(counter, *seenVersion);
}

std::int32_t BlockedHashesDataAccess::getCurrentBannedVersion()
{
    // Passing no seen version keeps this a read that cannot raise the counter.
    return getBannedHashesVersion(std::nullopt);
}

bool BlockedHashesDataAccess::blockHash(const utils::UniqueModuleIdentifier& identifier, bool shouldClean,
                                        const da::AuditActor* actor, std::optional<std::int32_t> ruleId)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The reserved number less one plays the part of the seen version. If 12 is reserved,
            // version is 11, the row is stamped with 12, and the later call raises the counter to
            // 12 unless it is already higher. Stamp and counter must keep using the same version,
            // or the two would drift apart.
            const std::int32_t version = reserveBannedHashesVersion() - 1;
            auto prepared =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"BLOCK_HASH">()));
            bindKeyPair(*prepared, identifier);
            prepared->setInt32(2, version + 1);
            prepared->setBool(3, shouldClean);
            // Zero, one or two affected rows are accepted. A larger count ends the call before the
            // counter is raised or an audit record is added.
            if (prepared->executeUpdate() > 2)
                return false;
            // Called for its effect on the process-wide counter; the returned value is not needed,
            // since the row already carries its own stamp.
            getBannedHashesVersion(version);
            const std::int64_t id = moduleIdByHash(*connection, statements(), identifier);
            // The module flag and the audit records both need a module id, so a hash without a
            // stored module is reported and the call answers false.
            if (id == 0)
            {
                reporting().error(kUnknownModule);
                return false;
            }
            setBlockedFlag(*connection, statements(), id, true);
            // A null actor is allowed and yields records without a user.
            const std::optional<boost::uuids::uuid> user = actor ? actor->user : std::nullopt;
            // A rule id of -1 marks a block that no rule caused.
            records->emplace_back(id, ruleId.value_or(-1), kExecutableObjectType, kOperationBanned, 0, user,
                                  std::nullopt);
            // Blocking with cleaning leaves two records for the module, the ban first and then the
            // cleaning, both with the same rule and user.
            if (shouldClean)
                records->emplace_back(id, ruleId.value_or(-1), kExecutableObjectType, kOperationCleaned, 0, user,
                                      std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

bool BlockedHashesDataAccess::changeBlockedHash(const utils::UniqueModuleIdentifier& identifier,
                                                const da::AuditActor* actor, bool unblock)
{
    // Shared body of cleanHash and unblockHash. The two differ in the statement run, in the audit
    // operation recorded and in whether the module's own blocked flag is touched.
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            const std::int32_t version = reserveBannedHashesVersion() - 1;
            // The lookup comes first here, unlike in blockHash, because both statements take the
            // module id where BLOCK_HASH takes the pair of hashes.
            const std::int64_t id = moduleIdByHash(*connection, statements(), identifier);
            auto prepared = connection->prepareCachedStatement(statements().getStatement(
                unblock ? dbc::sqlStatement<"UNBLOCK_HASH">() : dbc::sqlStatement<"CLEAN_HASH">()));
            prepared->setInt32(0, version + 1);
            prepared->setInt64(1, id);
            // The statement is keyed by one module id, so the limit is one row and not two as in
            // blockHash. Zero rows pass.
            if (prepared->executeUpdate() > 1)
                return false;
            getBannedHashesVersion(version);
            if (id == 0)
            {
                reporting().error(kUnknownModule);
                return false;
            }
            // Cleaning leaves the blocked flag as it is; unblocking alone resets it.
            if (unblock)
                setBlockedFlag(*connection, statements(), id, false);
            records->emplace_back(id, -1, kExecutableObjectType, unblock ? kOperationUnbanned : kOperationCleaned, 0,
                                  actor ? actor->user : std::nullopt, std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

bool BlockedHashesDataAccess::cleanHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor)
{
    return changeBlockedHash(identifier, actor, false);
}

bool BlockedHashesDataAccess::unblockHash(const utils::UniqueModuleIdentifier& identifier, const da::AuditActor* actor)
{
    return changeBlockedHash(identifier, actor, true);
}

std::vector<da::BanHashInfo> BlockedHashesDataAccess::getBlockedModulesStatus(std::int32_t version1,
                                                                              std::int32_t version2)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_BLOCKED_MODULES_INFO">()));
        // The two versions are bound in the order given, without being compared or swapped, so the
        // caller is responsible for their order.
        prepared->setInt32(0, version1);
        prepared->setInt32(1, version2);
        auto rows = prepared->executeQuery();
        // The vector is created inside the lambda, so a repeated run would start empty and not
        // append the same rows twice. No rows, or no result set, gives an empty list.
        std::vector<da::BanHashInfo> read;
        if (rows)
            da::appendBlockedModulesRows(*rows, read);
        return read;
    });
}

bool BlockedHashesDataAccess::setModuleFlag(std::int64_t moduleId, std::int32_t flag, bool set,
                                            const da::AuditActor* actor)
{
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The safe flag is the only flag the console changes.
            if (flag != kSafeFlag)
                return false;
            // The record is added before the update runs, so the value returned at the end, and
            // not the presence of a record, tells whether the change was accepted.
            records->emplace_back(moduleId, -1, kExecutableObjectType, set ? kOperationSafe : kOperationUnsafe, 0,
                                  actor ? actor->user : std::nullopt, std::nullopt);
            auto prepared = connection->prepareCachedStatement(statements().getStatement(
                set ? dbc::sqlStatement<"SET_MODULE_SAFE_FLAG">() : dbc::sqlStatement<"CLEAR_MODULE_SAFE_FLAG">()));
            // Clearing binds the complement, ~2 or -3, which has every bit set except the one
            // worth 2. Flags of 3 combined with it by a bitwise AND become 1, so the other bits
            // survive.
            prepared->setInt32(0, set ? kSafeFlag : ~kSafeFlag);
            prepared->setInt64(1, moduleId);
            // The third parameter is the plain flag in both cases, also when the first one is the
            // complement.
            prepared->setInt32(2, kSafeFlag);
            return prepared->executeUpdate() <= 2;
        },
        da::markWrittenOf(actor));
}

void BlockedHashesDataAccess::clearModuleSandvaultKorvanState(std::int64_t moduleId)
{
    // Succeeds whatever number of rows is affected, so an unknown module id is not an error. No
    // audit record is made, as in the two setters below.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"CLEAR_MODULE_SANDVAULT_KORVAN_STATE">()));
        prepared->setInt64(0, moduleId);
        prepared->executeUpdate();
        return true;
    });
}

void BlockedHashesDataAccess::setModuleSandvaultKorvanState(std::int64_t moduleId, std::int32_t state)
{
    retrySqlCall([&](dbc::Connection* connection) {
        // The catalogue's text, shared with the event store writer, takes the state first.
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_MODULE_SANDVAULT_KORVAN_STATE">()));
        // The state is bound as given, without a range check, so callers must pass a value that
        // readers of the column understand.
        prepared->setInt32(0, state);
        prepared->setInt64(1, moduleId);
        prepared->executeUpdate();
        return true;
    });
}

void BlockedHashesDataAccess::setModuleSandvaultKorvanSentOn(std::int64_t moduleId, utils::TimePoint sentOn)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"SET_MODULE_SANDVAULT_KORVAN_SENT_ON">()));
        const std::optional<std::tm> fields = da::toUtcTm(sentOn);
        // A time that toUtcTm cannot turn into calendar fields is stored as NULL, which replaces
        // an earlier value instead of leaving it in place.
        if (fields)
            prepared->setDateTime(0, *fields, dbc::DateTimeKind_DateTime);
        else
            prepared->setNull(0);
        // The module id is at index 1 on both paths, since the NULL takes up the time's position
        // too.
        prepared->setInt64(1, moduleId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da
