// The console's exclusions: their names, the lookup by guid, and the targets of rules and exclusions as the
// console reads and replaces them.
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/access/TargetDetails.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace console_exclusions_detail
{

// The same number is the type the targets are stored under and the type written to the action
// history, so changing it would cut stored targets off from their rules.
constexpr std::int32_t kRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);
constexpr std::int32_t kExclusionType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kTargetsModified = static_cast<std::int32_t>(ah::ActionHistoryOperation::TargetsModified);

// Targets of a rule are kept under its family, so both reading and replacing them start with this
// lookup. When the rule id has no row the result is false and *familyId keeps its old value.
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
    // The new list replaces the old one whole, with no comparison between them: old groups {1, 2}
    // and new {2, 5} remove both rows and then insert 2 and 5.
    auto remove = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
    remove->setInt32(0, objectType);
    remove->setInt64(1, objectId);
    remove->executeUpdate();
    // An empty list is a valid request that leaves the object without targets.
    if (targets.empty())
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
    // One prepared insert is bound again for each group; type and object id must be the pair the
    // delete used.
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
    // Ids {4, 9} build "4" and then "4,9". No ids give an empty text, which is why
    // updateTargetsForRule skips its update when there are no versions.
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

}  // namespace console_exclusions_detail

namespace da
{

bool DataAccess::getExclusionsNames(std::vector<std::string>* names)
{
    // Names are added behind those the caller already holds, so the starting size is kept to tell
    // the two apart.
    const std::size_t before = names->size();
    return retrySqlCall([&](dbc::Connection* connection) {
        // Drops what an earlier attempt added: with 2 names at the start and 3 read before a
        // failure, the list goes from 5 back to 2 before reading again.
        names->resize(before);
        auto rows =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_NAMES">()))
                ->executeQuery();
        while (rows && rows->next())
            names->push_back(rows->getString(0));
        return true;
    });
}

// False covers both a nil guid, refused without asking the database, and a guid with no exclusion;
// *id is written only when a row was found.
bool DataAccess::getExclusionIdByUuid(const boost::uuids::uuid& guid, int* id)
{
    if (guid.is_nil())
        return false;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_ID_BY_GUID">()));
        // The guid is bound as its raw bytes and not as text.
        prepared->setBytes(0, guid.data, guid.size());
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        *id = rows->getInt32(0);
        return true;
    });
}

// Reads under the family id, the key updateTargetsForRule writes under, so rules of one family
// show the same targets. A rule without a family row gives false and an empty list.
bool DataAccess::getTargetsDetailsForRule(int ruleId, std::vector<da::Target>* targets)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        targets->clear();
        int familyId = 0;
        if (!console_exclusions_detail::familyOfRule(*connection, statements(), ruleId, &familyId))
            return false;
        module_targets_store::appendTargetDetails(*connection, statements(), console_exclusions_detail::kRuleType,
                                                  familyId, *targets);
        return true;
    });
}

bool DataAccess::getTargetsDetailsForExclusion(int exclusionId, std::vector<da::Target>* targets)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        // Each attempt starts from an empty list, because the helper adds to the one it is given.
        targets->clear();
        module_targets_store::appendTargetDetails(*connection, statements(), console_exclusions_detail::kExclusionType,
                                                  exclusionId, *targets);
        return true;
    });
}

// Replaces the family's targets, renews the revisions of its active rules and notes the change for
// the actor, all in one audited call. A null actor means the change is made without a record.
bool DataAccess::updateTargetsForRule(int ruleId, const std::vector<int>& targets, int* ruleFamilyId,
                                      const da::AuditActor* actor)
{
    using namespace console_exclusions_detail;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // A repeated attempt must not carry over the record of the one before it.
            records->clear();
            int familyId = 0;
            // The family must be known before anything is removed; an unknown rule ends here with
            // its targets untouched.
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
            // The record names the rule the user changed, although the targets were written under
            // its family.
            if (actor)
                records->emplace_back(ruleId, -1, kRuleType, kTargetsModified, 0, actor->user, std::nullopt);
            *ruleFamilyId = familyId;
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            // Having no record counts as success, so a change without an actor is not failed for
            // lack of an audit entry.
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
}

// Works like updateTargetsForRule, but the targets sit under the exclusion's own id, so there is
// no family to look up or hand back.
bool DataAccess::updateTargetsForExclusion(int exclusionId, const std::vector<int>& targets,
                                           const da::AuditActor* actor)
{
    using namespace console_exclusions_detail;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            replaceTargets(*connection, statements(), kExclusionType, exclusionId, targets);
            // The version update belongs to the same attempt as the new targets, so the two are
            // made together.
            connection->createStatement()->executeUpdate(statements().formatStatement(
                dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), dbc::SqlFragment(std::to_string(exclusionId))));
            if (actor)
                records->emplace_back(exclusionId, -1, kExclusionType, kTargetsModified, 0, actor->user, std::nullopt);
            return true;
        },
        [this](const std::vector<ah::ActionHistoryRecord>& records, dbc::Connection* connection) {
            return records.empty() || storeAuditRecords(records, connection);
        },
        actor ? actor->markWritten : std::function<void()>());
}

}  // namespace da
