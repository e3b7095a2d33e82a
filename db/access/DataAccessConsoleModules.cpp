// What the web console reads and changes about one module: the targets of its safe flag, where it came
// from and what it wrote, and its type flags.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccess.h"
#include "db/access/DigestColumn.h"
#include "db/access/ModuleFilteringRule.h"
#include "db/access/ModuleOrigins.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The safe flag's targets are kept under the executables' object type, where the agents' and the
// console's readers of those targets look for them.
constexpr std::int32_t kSafeFlagTargetsObjectType = 0;

// Reads the first row that the statement gives for the module id; false when there is none. The other rows
// are drained so that the cached statement can run again.
template <typename ReadRow>
bool consoleModulesReadFirstRow(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                ESqlStatement statement, std::int64_t moduleId, ReadRow&& readRow)
{
    // The statement must take the module id as its single parameter.
    auto prepared = connection.prepareCachedStatement(statements.getStatement(statement));
    prepared->setInt64(0, moduleId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return false;
    // The callback has to copy what it needs, since the result moves on right after it. It does
    // not run when there is no row, so the caller's outputs then stay as they were.
    readRow(*rows);
    while (rows->next())
    {
    }
    return true;
}

// Rows of sha1, sha256, module id, name, computer id; each module once, from the allowed computers only.
std::vector<da::ModuleOriginExecutable> consoleModulesReadExecutables(dbc::ResultSet* rows,
                                                                      const std::unordered_set<std::int32_t>& allowed)
{
    std::vector<da::ModuleOriginExecutable> executables;
    std::set<std::int64_t> seen;
    // A missing result is treated like an empty one and gives an empty list.
    while (rows && rows->next())
    {
        // This test must come before the module is marked as seen. If module 5 is listed first for
        // a computer that is not allowed and then for one that is, the first row is skipped
        // unmarked and the second still adds the module.
        if (allowed.count(rows->getInt32(4)) == 0)
            continue;
        const std::int64_t moduleId = rows->getInt64(2);
        if (!seen.insert(moduleId).second)
            continue;
        da::ModuleOriginExecutable executable;
        // Either digest may be absent from the row; the identifier is built from whichever there
        // are.
        executable.hash =
            utils::UniqueModuleIdentifier(da::getOptionalDigest<utils::UniqueModuleIdentifier::Sha1Digest>(*rows, 0),
                                          da::getOptionalDigest<utils::UniqueModuleIdentifier::Sha256Digest>(*rows, 1));
        executable.moduleId = moduleId;
        executable.name = dbc::getOptionalString(*rows, 3);
        executables.push_back(std::move(executable));
    }
    return executables;
}

}  // namespace

// Replaces the groups for which the module's safe flag holds. Removal and inserts share one
// transaction, so a failed insert does not leave the module with its old targets gone and the new
// ones incomplete.
bool DataAccess::updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds)
{
    return retrySqlTransaction([&](dbc::Connection* connection) {
        auto remove = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
        remove->setInt32(0, kSafeFlagTargetsObjectType);
        remove->setInt64(1, moduleId);
        remove->executeUpdate();
        // No groups means the targets are just cleared, and that counts as success.
        if (groupIds.empty())
            return true;
        auto insert =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
        for (const std::int32_t group : groupIds)
        {
            insert->setInt32(0, kSafeFlagTargetsObjectType);
            insert->setInt64(1, moduleId);
            insert->setInt32(2, group);
            insert->executeUpdate();
        }
        return true;
    });
}

// Collects urls, emails, source executables and dropped executables for one module, each list
// without repeats and limited to the given computers.
bool DataAccess::getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds,
                                  da::ModuleOrigins* origins)
{
    *origins = da::ModuleOrigins();
    // With no computers to look at the answer is known to be empty, so the database is not asked
    // and the result is still true.
    if (computerIds.empty())
        return true;
    const std::unordered_set<std::int32_t> allowed(computerIds.begin(), computerIds.end());
    return retrySqlCall([&](dbc::Connection* connection) {
        // The lists are built here and moved to the caller after the last of the four reads, so a
        // failed attempt neither shows half a result nor leaves entries for the next one to
        // repeat.
        da::ModuleOrigins read;
        auto query = [&](ESqlStatement statement) {
            auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
            prepared->setInt64(0, moduleId);
            return prepared->executeQuery();
        };

        auto urls = query(dbc::sqlStatement<"GET_MODULE_ORIGIN_URLS_FOR_CLIENTS">());
        std::set<std::string> seenUrls;
        while (urls && urls->next())
        {
            std::string url = urls->getString(0);
            // The computer is checked first, so a url from another computer is not marked as seen.
            // The set keeps a copy, which leaves the url free to be moved into the list.
            if (allowed.count(urls->getInt32(1)) != 0 && seenUrls.insert(url).second)
                read.originUrls.push_back(std::move(url));
        }

        auto emails = query(dbc::sqlStatement<"GET_MODULE_ORIGIN_EMAILS_FOR_CLIENTS">());
        // Emails count as the same when sender, receiver, subject and time of receipt all agree.
        std::set<std::tuple<std::string, std::string, std::string, std::string>> seenEmails;
        while (emails && emails->next())
        {
            if (allowed.count(emails->getInt32(4)) == 0)
                continue;
            da::ModuleOriginEmail email{emails->getString(0), emails->getString(1), emails->getString(2), std::nullopt};
            std::string receivedKey;
            if (!emails->isNull(3))
            {
                email.received = emails->getDateTime(3);
                // The time is read as UTC, whatever the server's own zone, and becomes seconds as
                // text: one minute and forty seconds past the start of 1970 gives "100". An email
                // without a time keeps an empty key and so differs from one received at second 0.
                receivedKey = std::to_string(timegm(&*email.received));
            }
            if (seenEmails.emplace(email.sender, email.receiver, email.subject, receivedKey).second)
                read.originEmails.push_back(std::move(email));
        }

        auto sources = query(dbc::sqlStatement<"GET_MODULE_ORIGIN_EXECUTABLES_FOR_CLIENTS">());
        read.originExecutables = consoleModulesReadExecutables(sources.get(), allowed);
        // Repeats are tracked separately for each call, so a module may appear both as a source
        // and as a dropped file.
        auto dropped = query(dbc::sqlStatement<"GET_MODULE_DROPPED_EXECUTABLES_FOR_CLIENTS">());
        read.droppedExecutables = consoleModulesReadExecutables(dropped.get(), allowed);
        *origins = std::move(read);
        return true;
    });
}

// Two kinds of absence are kept apart: false means there is no row for the module, while true with
// no value means that its flags are NULL.
bool DataAccess::getModuleTypeFlags(std::int64_t moduleId, std::optional<std::uint32_t>* flags)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        return consoleModulesReadFirstRow(
            *connection, statements(), dbc::sqlStatement<"GET_MODULE_INFO_BY_MODULE_ID">(), moduleId,
            [&](dbc::ResultSet& row) {
                *flags = row.isNull(0) ? std::nullopt : std::optional<std::uint32_t>(row.getUInt32(0));
            });
    });
}

// Name and size are judged separately, so one may have a value while the other has none.
bool DataAccess::getModuleNameAndSize(std::int64_t moduleId, std::optional<std::string>* name,
                                      std::optional<std::uint64_t>* size)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        return consoleModulesReadFirstRow(
            *connection, statements(), dbc::sqlStatement<"GET_MODULE_NAME_AND_SIZE">(), moduleId,
            [&](dbc::ResultSet& row) {
                *name = row.isNull(0) ? std::nullopt : std::optional<std::string>(row.getString(0));
                *size = row.isNull(1) ? std::nullopt : std::optional<std::uint64_t>(row.getUInt64(1));
            });
    });
}

// When the process has no row the result is false and *computerId is not touched. The rest of the
// rows are read to the end for the same reason as in consoleModulesReadFirstRow.
bool DataAccess::getComputerIdForProcess(std::int64_t processId, std::int32_t* computerId)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_COMPUTER_ID_FOR_PROCESS">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        *computerId = rows->getInt32(0);
        while (rows->next())
        {
        }
        return true;
    });
}

// The rule is both input and output: the caller sets its group id and module id, and the rest is
// filled in from the database. The computers limit the event counts but not the rule itself.
bool DataAccess::getModuleFilteringRule(da::ModuleFilteringRule* rule, const std::vector<std::int32_t>& computerIds)
{
    const std::unordered_set<std::int32_t> allowed(computerIds.begin(), computerIds.end());
    return retrySqlCall([&](dbc::Connection* connection) {
        auto module = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_FILTERING_RULE">()));
        module->setInt32(0, rule->groupId);
        module->setInt64(1, rule->moduleId);
        auto rows = module->executeQuery();
        if (!rows || !rows->next())
            return false;
        rule->signType = rows->getInt32(0);
        rule->fileName = rows->getString(1);
        rule->signer = rows->getString(2);
        rule->sha1Hash = rows->getString(3);
        rule->sha256Hash = rows->getString(4);
        // Cleared in each attempt, so a repeated read does not add the target twice.
        rule->targets.clear();
        // NULL here means the row carries no target, and the list stays empty.
        if (!rows->isNull(5))
        {
            da::Target target;
            target.id = rows->getInt32(5);
            target.parentId = rows->getInt32(6);
            // A target may lack a uuid; it then keeps no value instead of a nil one.
            if (!rows->isNull(7))
            {
                boost::uuids::uuid uuid{};
                rows->getBytes(7, uuid.data, uuid.size());
                target.uuid = uuid;
            }
            target.name = rows->getString(8);
            target.fqdn = rows->getString(9);
            target.isTreeGroup = rows->getBool(10);
            target.status = rows->getInt32(11);
            rule->targets.push_back(std::move(target));
        }
        while (rows->next())
        {
        }

        // Counted per computer, so that only the group's computers add up.
        std::uint64_t all = 0;
        std::uint64_t kinds[5] = {};
        // Without computers nothing could be counted, so the query is skipped and the five shares
        // come out as 0.
        if (!allowed.empty())
        {
            auto stats = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_MODULE_FILTERING_RULE_STATS">()));
            stats->setInt64(0, rule->moduleId);
            auto counts = stats->executeQuery();
            while (counts && counts->next())
            {
                if (allowed.count(counts->getInt32(0)) == 0)
                    continue;
                all += counts->getUInt64(1);
                // Column 0 is the computer and 1 its total, so the five kinds sit in columns 2 to
                // 6; their order must match the assignments below.
                for (std::uint32_t i = 0; i < 5; ++i)
                    kinds[i] += counts->getUInt64(2 + i);
            }
        }
        // Whole percent, rounded down: 33 of 200 is 3300 / 200 = 16. Multiplying first matters, as
        // 33 / 200 would already be 0. A total of 0 gives 0 and avoids a division by zero.
        const auto share = [all](std::uint64_t count) { return all == 0 ? 0 : count * 100 / all; };
        rule->filesystemEvents = share(kinds[0]);
        rule->tcpEvents = share(kinds[1]);
        rule->registryEvents = share(kinds[2]);
        rule->httpEvents = share(kinds[3]);
        rule->dnsEvents = share(kinds[4]);
        return true;
    });
}

}  // namespace da
