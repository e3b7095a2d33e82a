// The console's exclusions: their names, the lookup by guid, and the targets of rules and exclusions as the
// console reads and replaces them.
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/access/ConsoleExclusionsDataAccess.h"
#include "db/access/TargetDetails.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace console_exclusions_detail
{

constexpr std::int32_t kRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);
constexpr std::int32_t kExclusionType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kTargetsModified = static_cast<std::int32_t>(ah::ActionHistoryOperation::TargetsModified);

bool familyOfRule(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, int ruleId, int* familyId)
{
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
    prepared->setInt32(0, ruleId);
    auto rows = prepared->executeQuery();
    if (!rows || !rows->next())
        return false;
    *familyId = rows->getInt32(0);
    return true;
}

// Delete and insert in the caller's transaction, so that no reader sees the object between its old and
// its new targets.
void replaceTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements, std::int32_t objectType,
                    std::int64_t objectId, const std::vector<int>& targets)
{
    auto remove = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
    remove->setInt32(0, objectType);
    remove->setInt64(1, objectId);
    remove->executeUpdate();
    if (targets.empty())
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
    for (const int group : targets)
    {
        insert->setInt32(0, objectType);
        insert->setInt64(1, objectId);
        insert->setInt32(2, group);
        insert->executeUpdate();
    }
}

// The ids are numbers the database gave; nothing from outside reaches the statement's text.
std::string numberList(const std::vector<std::int64_t>& ids)
{
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

}  // namespace console_exclusions_detail

namespace da
{

std::vector<std::string> ConsoleExclusionsDataAccess::getExclusionsNames()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::string> names;
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_NAMES">()))
                ->executeQuery();
        while (rows && rows->next())
            names.push_back(rows->getString(0));
        return names;
    });
}

std::optional<int> ConsoleExclusionsDataAccess::getExclusionIdByUuid(const boost::uuids::uuid& guid)
{
    if (guid.is_nil())
        return std::nullopt;
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<int> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_ID_BY_GUID">()));
        prepared->setBytes(0, guid.data, guid.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        const int id = rows->getInt32(0);
        while (rows->next())
        {
        }
        return id;
    });
}

std::optional<std::vector<da::Target>> ConsoleExclusionsDataAccess::getTargetsDetailsForRule(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::vector<da::Target>> {
        int familyId = 0;
        if (!console_exclusions_detail::familyOfRule(*connection, statements(), ruleId, &familyId))
            return std::nullopt;
        std::vector<da::Target> targets;
        module_targets_store::appendTargetDetails(*connection, statements(), console_exclusions_detail::kRuleType,
                                                  familyId, targets);
        return targets;
    });
}

std::vector<da::Target> ConsoleExclusionsDataAccess::getTargetsDetailsForExclusion(int exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::Target> targets;
        module_targets_store::appendTargetDetails(*connection, statements(), console_exclusions_detail::kExclusionType,
                                                  exclusionId, targets);
        return targets;
    });
}

std::optional<int> ConsoleExclusionsDataAccess::updateTargetsForRule(int ruleId, const std::vector<int>& targets,
                                                                     const da::AuditActor* actor)
{
    using namespace console_exclusions_detail;
    int family = 0;
    const bool changed = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            int familyId = 0;
            if (!familyOfRule(*connection, statements(), ruleId, &familyId))
                return false;
            replaceTargets(*connection, statements(), kRuleType, familyId, targets);
            // Every version of the family is stamped anew, so that the agents fetch the rule again.
            std::vector<std::int64_t> versions;
            auto rows = connection->createStatement()->executeQuery(statements().formatStatement(
                dbc::sqlStatement<"GET_ACTIVE_RULE_IDS_FOR_FAMILY_IDS">(), dbc::SqlFragment(std::to_string(familyId))));
            while (rows && rows->next())
                versions.push_back(rows->getInt64(0));
            if (!versions.empty())
                connection->createStatement()->executeUpdate(statements().formatStatement(
                    dbc::sqlStatement<"UPDATE_RULES_REVISIONS">(), dbc::SqlFragment(numberList(versions))));
            if (actor)
                records->emplace_back(ruleId, -1, kRuleType, kTargetsModified, 0, actor->user, std::nullopt);
            family = familyId;
            return true;
        },
        da::markWrittenOf(actor));
    if (!changed)
        return std::nullopt;
    return family;
}

bool ConsoleExclusionsDataAccess::updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets,
                                                            const da::AuditActor* actor)
{
    using namespace console_exclusions_detail;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            replaceTargets(*connection, statements(), kExclusionType, exclusionId, targets);
            connection->createStatement()->executeUpdate(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), dbc::SqlFragment(std::to_string(exclusionId))));
            if (actor)
                records->emplace_back(exclusionId, -1, kExclusionType, kTargetsModified, 0, actor->user, std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da
