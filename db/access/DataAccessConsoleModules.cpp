// What the web console reads and changes about one module: the targets of its safe flag, where it came
// from and what it wrote, and its type flags.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DataAccess.h"
#include "db/access/ModuleOrigins.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace
{

// The safe flag's targets are kept under the executables' object type, where the agents' and the
// console's readers of those targets look for them.
constexpr std::int32_t kSafeFlagTargetsObjectType = 0;

template <typename Digest>
std::optional<Digest> consoleModulesDigest(dbc::ResultSet& rows, std::uint32_t column)
{
    if (rows.isNull(column))
        return std::nullopt;
    Digest digest{};
    rows.getBytes(column, digest.data(), digest.size());
    return digest;
}

// Rows of sha1, sha256, module id, name, computer id; each module once, from the allowed computers only.
std::vector<da::ModuleOriginExecutable> consoleModulesReadExecutables(dbc::ResultSet* rows,
                                                                      const std::unordered_set<std::int32_t>& allowed)
{
    std::vector<da::ModuleOriginExecutable> executables;
    std::set<std::int64_t> seen;
    while (rows && rows->next())
    {
        if (allowed.count(rows->getInt32(4)) == 0)
            continue;
        const std::int64_t moduleId = rows->getInt64(2);
        if (!seen.insert(moduleId).second)
            continue;
        da::ModuleOriginExecutable executable;
        executable.hash =
            utils::UniqueModuleIdentifier(consoleModulesDigest<utils::UniqueModuleIdentifier::Sha1Digest>(*rows, 0),
                                          consoleModulesDigest<utils::UniqueModuleIdentifier::Sha256Digest>(*rows, 1));
        executable.moduleId = moduleId;
        executable.name = dbc::getOptionalString(*rows, 3);
        executables.push_back(std::move(executable));
    }
    return executables;
}

}  // namespace

bool DataAccess::updateTargetsForModuleSafeFlag(std::int64_t moduleId, const std::vector<std::int32_t>& groupIds)
{
    return retrySqlTransaction([&](dbc::Connection* connection) {
        auto remove =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::REMOVE_ALL_TARGETS_FOR_OBJECT));
        remove->setInt32(0, kSafeFlagTargetsObjectType);
        remove->setInt64(1, moduleId);
        remove->executeUpdate();
        if (groupIds.empty())
            return true;
        auto insert = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::INSERT_TARGET));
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

bool DataAccess::getModuleOrigins(std::int64_t moduleId, const std::vector<std::int32_t>& computerIds,
                                  da::ModuleOrigins* origins)
{
    *origins = da::ModuleOrigins();
    if (computerIds.empty())
        return true;
    const std::unordered_set<std::int32_t> allowed(computerIds.begin(), computerIds.end());
    return retrySqlCall([&](dbc::Connection* connection) {
        da::ModuleOrigins read;
        auto query = [&](ESqlStatement statement) {
            auto prepared = connection->prepareCachedStatement(statements().getStatement(statement));
            prepared->setInt64(0, moduleId);
            return prepared->executeQuery();
        };

        auto urls = query(ESqlStatement::GET_MODULE_ORIGIN_URLS_FOR_CLIENTS);
        std::set<std::string> seenUrls;
        while (urls && urls->next())
        {
            std::string url = urls->getString(0);
            if (allowed.count(urls->getInt32(1)) != 0 && seenUrls.insert(url).second)
                read.originUrls.push_back(std::move(url));
        }

        auto emails = query(ESqlStatement::GET_MODULE_ORIGIN_EMAILS_FOR_CLIENTS);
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
                receivedKey = std::to_string(timegm(&*email.received));
            }
            if (seenEmails.emplace(email.sender, email.receiver, email.subject, receivedKey).second)
                read.originEmails.push_back(std::move(email));
        }

        auto sources = query(ESqlStatement::GET_MODULE_ORIGIN_EXECUTABLES_FOR_CLIENTS);
        read.originExecutables = consoleModulesReadExecutables(sources.get(), allowed);
        auto dropped = query(ESqlStatement::GET_MODULE_DROPPED_EXECUTABLES_FOR_CLIENTS);
        read.droppedExecutables = consoleModulesReadExecutables(dropped.get(), allowed);
        *origins = std::move(read);
        return true;
    });
}

bool DataAccess::getModuleTypeFlags(std::int64_t moduleId, std::optional<std::uint32_t>* flags)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_MODULE_INFO_BY_MODULE_ID));
        prepared->setInt64(0, moduleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        *flags = rows->isNull(0) ? std::nullopt : std::optional<std::uint32_t>(rows->getUInt32(0));
        while (rows->next())
        {
        }
        return true;
    });
}
