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
#include "db/access/DigestColumn.h"
#include "db/access/ModuleDetailsDataAccess.h"
#include "db/access/ModuleFileFacts.h"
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
    // The statement must take the module id as its parameter 0.
    auto prepared = connection.prepareCachedStatement(statements.getStatement(statement));
    prepared->setInt64(0, moduleId);
    auto rows = prepared->executeQuery();
    // Without a row readRow is not called, so the caller's record keeps its defaults and the
    // caller has to go by the result.
    if (!rows || !rows->next())
        return false;
    // The row has to be read before the loop below moves the result set on; readRow must copy what
    // it needs and keep no reference to the row.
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
    // A null result set counts as one without rows, so callers can pass the pointer on unchecked.
    while (rows && rows->next())
    {
        if (allowed.count(rows->getInt32(4)) == 0)
            continue;
        const std::int64_t moduleId = rows->getInt64(2);
        // The computer is tested before the module is marked as seen. With computer 2 allowed and
        // rows for module 7 on computers 1 and 2, the first row is skipped and the second gives
        // the entry; in the other order module 7 would be lost.
        if (!seen.insert(moduleId).second)
            continue;
        da::ModuleOriginExecutable executable;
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

// Replaces the whole set of targets instead of merging: with groups 1 and 2 stored, a call with 2
// and 3 leaves 2 and 3.
void ModuleDetailsDataAccess::updateTargetsForModuleSafeFlag(std::int64_t moduleId,
                                                             const std::vector<std::int32_t>& groupIds)
{
    // Removal and inserts share one callback, so a retry begins with the removal again and does
    // not add to the rows of the attempt before it.
    retrySqlTransaction([&](dbc::Connection* connection) {
        auto remove = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
        remove->setInt32(0, kSafeFlagTargetsObjectType);
        remove->setInt64(1, moduleId);
        remove->executeUpdate();
        // An empty list clears the flag's targets; the removal above is then the whole change.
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

// Runs four queries by module id and filters their rows here by computer, since the statements
// receive no computer list. An entry is kept when at least one allowed computer reported it.
da::ModuleOrigins ModuleDetailsDataAccess::getModuleOrigins(std::int64_t moduleId,
                                                            const std::vector<std::int32_t>& computerIds)
{
    // With no computers allowed each row would be filtered out, so the queries are spared.
    if (computerIds.empty())
        return {};
    const std::unordered_set<std::int32_t> allowed(computerIds.begin(), computerIds.end());
    return retrySqlValue([&](dbc::Connection* connection) {
        // Built inside the callback, so that a retried attempt starts from empty lists.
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
            // The computer test stands first in the condition, so a URL from another computer is
            // not recorded as seen and can still be taken from a later row of an allowed one.
            std::string url = urls->getString(0);
            if (allowed.count(urls->getInt32(1)) != 0 && seenUrls.insert(url).second)
                read.originUrls.push_back(std::move(url));
        }

        auto emails = query(dbc::sqlStatement<"GET_MODULE_ORIGIN_EMAILS_FOR_CLIENTS">());
        // Emails count as the same when sender, receiver, subject and time of receipt all agree;
        // the same message received at another time stays a separate entry.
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
                // std::tm has no ordering that a set could use, so the time enters the key as
                // seconds since 1970. timegm reads the fields as UTC, which keeps the key
                // independent of the server's time zone.
                receivedKey = std::to_string(timegm(&*email.received));
            }
            // The key takes copies of the texts, so email is still whole when it is moved into the
            // list.
            if (seenEmails.emplace(email.sender, email.receiver, email.subject, receivedKey).second)
                read.originEmails.push_back(std::move(email));
        }

        auto sources = query(dbc::sqlStatement<"GET_MODULE_ORIGIN_EXECUTABLES_FOR_CLIENTS">());
        // Each call keeps its own record of seen modules, so one module can appear both as an
        // origin and as a dropped executable.
        read.originExecutables = consoleModulesReadExecutables(sources.get(), allowed);
        auto dropped = query(dbc::sqlStatement<"GET_MODULE_DROPPED_EXECUTABLES_FOR_CLIENTS">());
        read.droppedExecutables = consoleModulesReadExecutables(dropped.get(), allowed);
        return read;
    });
}

// There are two kinds of nothing: no result when the module has no row, and a result with flags
// unset when the row holds NULL.
std::optional<da::ModuleTypeFlags> ModuleDetailsDataAccess::getModuleTypeFlags(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ModuleTypeFlags> {
        da::ModuleTypeFlags read;
        if (!consoleModulesReadFirstRow(*connection, statements(), dbc::sqlStatement<"GET_MODULE_INFO_BY_MODULE_ID">(),
                                        moduleId, [&](dbc::ResultSet& row) {
                                            if (!row.isNull(0))
                                                read.flags = row.getUInt32(0);
                                        }))
            return std::nullopt;
        return read;
    });
}

// Name and size are tested for NULL separately, so a row with a name and no size still gives the
// name. No result means that the module has no row.
std::optional<da::ModuleNameAndSize> ModuleDetailsDataAccess::getModuleNameAndSize(std::int64_t moduleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ModuleNameAndSize> {
        da::ModuleNameAndSize read;
        if (!consoleModulesReadFirstRow(*connection, statements(), dbc::sqlStatement<"GET_MODULE_NAME_AND_SIZE">(),
                                        moduleId, [&](dbc::ResultSet& row) {
                                            if (!row.isNull(0))
                                                read.name = row.getString(0);
                                            if (!row.isNull(1))
                                                read.size = row.getUInt64(1);
                                        }))
            return std::nullopt;
        return read;
    });
}

std::optional<std::int32_t> ModuleDetailsDataAccess::getComputerIdForProcess(std::int64_t processId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_COMPUTER_ID_FOR_PROCESS">()));
        prepared->setInt64(0, processId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        // The id is copied out before the remaining rows are drained; if the statement gives
        // several rows, the first decides.
        const std::int32_t computerId = rows->getInt32(0);
        while (rows->next())
        {
        }
        return computerId;
    });
}

// Joins two reads: the rule with its target from one statement, and event counts per computer from
// a second one, which are summed here and turned into percentages. No result means that no rule
// row was found for the module in this group.
std::optional<da::ModuleFilteringRule>
ModuleDetailsDataAccess::getModuleFilteringRule(std::int64_t moduleId, std::int32_t groupId,
                                                const std::vector<std::int32_t>& computerIds)
{
    const std::unordered_set<std::int32_t> allowed(computerIds.begin(), computerIds.end());
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::ModuleFilteringRule> {
        auto module = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULE_FILTERING_RULE">()));
        // The group is bound before the module, the reverse of the order of the method's
        // arguments.
        module->setInt32(0, groupId);
        module->setInt64(1, moduleId);
        auto rows = module->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::ModuleFilteringRule read;
        read.moduleId = moduleId;
        read.groupId = groupId;
        read.signType = rows->getInt32(0);
        read.fileName = rows->getString(1);
        read.signer = rows->getString(2);
        read.sha1Hash = rows->getString(3);
        read.sha256Hash = rows->getString(4);
        read.targets.clear();
        // A NULL target id means that the rule row comes without a target, and targets then stays
        // empty. Since a single row is read, the list holds one target at most.
        if (!rows->isNull(5))
        {
            da::Target target;
            target.id = rows->getInt32(5);
            target.parentId = rows->getInt32(6);
            // The UUID can be missing on its own; target.uuid then stays unset while the rest of
            // the target is still read.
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
            read.targets.push_back(std::move(target));
        }
        while (rows->next())
        {
        }

        // Counted per computer, so that only the group's computers add up.
        std::uint64_t all = 0;
        // Indexed in the order of the statistics columns 2 to 6: filesystem, TCP, registry, HTTP,
        // DNS. The assignments at the end rely on this order.
        std::uint64_t kinds[5] = {};
        // Without allowed computers the statistics query is skipped and the five shares are 0, but
        // the rule itself is still returned.
        if (!allowed.empty())
        {
            auto stats = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_MODULE_FILTERING_RULE_STATS">()));
            stats->setInt64(0, read.moduleId);
            auto counts = stats->executeQuery();
            while (counts && counts->next())
            {
                if (allowed.count(counts->getInt32(0)) == 0)
                    continue;
                all += counts->getUInt64(1);
                for (std::uint32_t i = 0; i < 5; ++i)
                    kinds[i] += counts->getUInt64(2 + i);
            }
        }
        // The event fields receive whole percentages of all events, not counts. Multiplying before
        // dividing keeps the precision: 30 of 80 gives 3000 / 80 = 37, rounded down. A total of 0
        // gives 0 instead of a division by zero.
        const auto share = [all](std::uint64_t count) { return all == 0 ? 0 : count * 100 / all; };
        read.filesystemEvents = share(kinds[0]);
        read.tcpEvents = share(kinds[1]);
        read.registryEvents = share(kinds[2]);
        read.httpEvents = share(kinds[3]);
        read.dnsEvents = share(kinds[4]);
        return read;
    });
}

}  // namespace da
