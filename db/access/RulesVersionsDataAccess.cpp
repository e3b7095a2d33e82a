// What changed in the exclusions, the module safe flags and the module tags after the version an agent holds.
#include "db/access/RulesVersionsDataAccess.h"

#include <algorithm>
#include <atomic>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/DigestColumn.h"
#include "db/access/ResultSetReaders.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

utils::UniqueModuleIdentifier agentDiffModule(dbc::ResultSet& rows, std::uint32_t sha1Column)
{
    return utils::UniqueModuleIdentifier(
        da::getOptionalDigest<utils::UniqueModuleIdentifier::Sha1Digest>(rows, sha1Column),
        da::getOptionalDigest<utils::UniqueModuleIdentifier::Sha256Digest>(rows, sha1Column + 1));
}

}  // namespace

da::ChangedRuleEngineData<da::ChangedExclusion> RulesVersionsDataAccess::getExclusionsInfo(int sinceVersion)
{
    da::ChangedRuleEngineData<da::ChangedExclusion> result;
    da::ChangedRuleEngineData<da::ChangedExclusion>* out = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_INFO">()));
        prepared->setInt32(0, sinceVersion);
        auto rows = prepared->executeQuery();
        // Each attempt starts over, so a retried read does not append the rows twice.
        out->changed.clear();
        out->lastVersion = sinceVersion;
        while (rows && rows->next())
        {
            out->lastVersion = std::max(out->lastVersion, rows->getInt32(3));
            // An agent that holds exclusions drops a deleted one, which comes disabled and without a body; a
            // first read has nothing to drop.
            const bool deleted = rows->getBool(5);
            if (deleted && sinceVersion <= 0)
                continue;
            da::ChangedExclusion& exclusion = out->changed.emplace_back();
            exclusion.id = rows->getInt32(0);
            if (!deleted && !rows->isNull(1))
                exclusion.body = rows->getString(1);
            exclusion.enabled = !deleted && rows->getBool(2);
            exclusion.ruleFamilyIds = da::readIdListColumn(*rows, 4);
        }
        return true;
    });
    return result;
}

da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> RulesVersionsDataAccess::getModulesSafeFlagInfo(int sinceVersion)
{
    da::ChangedRuleEngineData<da::ChangedModuleSafeFlag> result;
    da::ChangedRuleEngineData<da::ChangedModuleSafeFlag>* out = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULES_SAFE_FLAG_INFO">()));
        prepared->setInt32(0, sinceVersion);
        auto rows = prepared->executeQuery();
        out->changed.clear();
        out->lastVersion = 0;
        while (rows && rows->next())
        {
            da::ChangedModuleSafeFlag& flag = out->changed.emplace_back();
            flag.module = agentDiffModule(*rows, 1);
            flag.safe = rows->getBool(3);
            out->lastVersion = std::max(out->lastVersion, rows->getInt32(4));
            flag.targets = da::readIdListColumn(*rows, 5);
        }
        return true;
    });
    return result;
}

da::ChangedRuleEngineData<da::ChangedModuleTags>
RulesVersionsDataAccess::getModulesTagsChangedSinceVersion(int sinceVersion)
{
    const std::int32_t current = getCurrentTagsObjectsRevision();
    da::ChangedRuleEngineData<da::ChangedModuleTags> result;
    da::ChangedRuleEngineData<da::ChangedModuleTags>* out = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_MODULES_TAGS_CHANGED_SINCE_VERSION">()));
        prepared->setInt32(0, sinceVersion);
        auto rows = prepared->executeQuery();
        out->changed.clear();
        // The counter is read once per process; a revision written past it must still move the agent on, or it
        // would fetch the same changes on every poll.
        out->lastVersion = current;
        std::optional<std::int64_t> module;
        while (rows && rows->next())
        {
            const std::int64_t moduleId = rows->getInt64(0);
            if (module != moduleId)
            {
                out->changed.push_back({agentDiffModule(*rows, 1), {}});
                module = moduleId;
            }
            da::ChangedModuleTag& tag = out->changed.back().changedTags.emplace_back();
            tag.tag = rows->getString(3);
            tag.removed = rows->getBool(4);
            if (!rows->isNull(5))
                tag.localized = rows->getString(5);
            out->lastVersion = std::max(out->lastVersion, rows->getInt32(6));
        }
        return true;
    });
    return result;
}

}  // namespace da

// The versions of the data the agents' rule evaluation is built from, and the process-wide revision
// counters the writers of that data draw from.
namespace version_store
{

// A counter that exists once per process and is seeded from the database by its first user.
class RevisionCounter
{
public:
    template <typename Seed>
    std::int32_t current(const Seed& seed)
    {
        setUp(seed);
        return m_value.load();
    }

private:
    template <typename Seed>
    void setUp(const Seed& seed)
    {
        std::lock_guard lock(m_mutex);
        if (m_ready)
            return;
        // A failed read leaves the counter unset, so the next user reads again.
        m_value.store(seed());
        m_ready = true;
    }

    std::mutex m_mutex;
    bool m_ready = false;
    std::atomic<std::int32_t> m_value{0};
};

RevisionCounter& tagsObjectsRevision()
{
    static RevisionCounter counter;
    return counter;
}

}  // namespace version_store

namespace version_store
{

std::int32_t singleVersion(da::DataAccessArea& access, const dbc::ISqlStatementsHandler& statements,
                           ESqlStatement statement)
{
    // A catalogue without the statement keeps no such data: its version stays 0.
    if (statements.getStatement(statement).text.empty())
        return 0;
    return static_cast<std::int32_t>(access.getSingleValueUsingStatement(statement, 0));
}

}  // namespace version_store

namespace da
{

std::int32_t RulesVersionsDataAccess::getModulesSafeFlagsVersion()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_MODULES_SAFE_FLAGS_VERSION">());
}

std::int32_t RulesVersionsDataAccess::getCurrentRulesRevision()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">());
}

std::int32_t RulesVersionsDataAccess::getExclusionsVersion()
{
    return version_store::singleVersion(*this, statements(), dbc::sqlStatement<"GET_EXCLUSIONS_VERSION">());
}

std::int32_t RulesVersionsDataAccess::getCurrentTagsObjectsRevision()
{
    return version_store::tagsObjectsRevision().current([this] {
        return version_store::singleVersion(*this, statements(),
                                            dbc::sqlStatement<"GET_CURRENT_TAGS_OBJECTS_REVISION">());
    });
}

}  // namespace da

namespace da
{

da::ChangedRuleEngineData<da::ChangedRule> RulesVersionsDataAccess::getRulesListChangedSinceVersion(int sinceVersion)
{
    da::ChangedRuleEngineData<da::ChangedRule> result;
    da::ChangedRuleEngineData<da::ChangedRule>* out = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ACTIVE_RULES_CHANGED_SINCE_REVISION">()));
        prepared->setInt64(0, sinceVersion);
        auto rows = prepared->executeQuery();
        // Each attempt starts over, so a retried read does not append the rows twice.
        out->changed.clear();
        out->lastVersion = sinceVersion;
        while (rows && rows->next())
        {
            da::ChangedRule& rule = out->changed.emplace_back();
            rule.id = rows->getInt32(0);
            rule.familyId = rows->getInt32(1);
            rule.enabled = rows->getBool(2);
            rule.flags = rows->getInt32(3);
            if (!rows->isNull(4))
                rule.usersActions = static_cast<std::int32_t>(rows->getInt64(4));
            if (!rows->isNull(6) && rows->getInt32(6) != 0)
            {
                da::ChangedRuleDiagnosticTask task;
                task.taskId = rows->getInt32(6);
                task.isActive = !rows->isNull(7) && rows->getBool(7);
                rule.diagnosticTask = task;
            }
            if (!rows->isNull(8))
                rule.body = rows->getString(8);
            out->lastVersion = std::max(out->lastVersion, rows->getInt32(5));
        }
        return true;
    });
    return result;
}

}  // namespace da
