// Rules stored by their guid and their installation state, and the exclusions of the built-in content
// created, changed and deleted.
#include "db/access/RulesEditingDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/RulesRevision.h"
#include "db/access/StoredRulesDataAccess.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// The object type number under which a rule's targets are stored and its tags are copied.
constexpr std::int32_t kContentRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);

}  // namespace

// Stores a rule under its guid in one transaction and returns the ids of its current version and
// family. An unknown guid gets a first version; a known one with the same XML keeps its row, and
// one with different XML gets a new row in the same family. For example, a new rule stored as id
// 57 has family 57; changed XML may then be stored as id 80, still in family 57. Targets hang on
// the family id, so they outlive a change of version, while tags, techniques and references hang
// on the version id.
sql_common::RuleIds RulesEditingDataAccess::updateRuleByGuid(const da::RuleToStore& rule, std::string_view xml,
                                                             bool valid, const std::vector<int>& targets,
                                                             da::RuleFlags flags, bool replaceTargets,
                                                             audit_log::IAuditContext*,
                                                             boost::optional<unsigned int> buildNumber)
{
    sql_common::RuleIds stored;
    std::int32_t* ruleId = &stored.ruleId;
    std::int32_t* ruleFamilyId = &stored.ruleFamilyId;
    // A failure inside passes as an exception, so that the transaction undoes what the attempt had changed: a
    // superseded version without its successor would leave the rule with no current version.
    retrySqlTransaction([&](dbc::Connection* connection) {
        // Both flags are declared inside the attempt, so a retried transaction decides afresh
        // which case it is in.
        bool isNew = false;
        // The stored version is kept: its body is the one given.
        bool kept = false;
        // The access group is the stored group of the rule's access-group UUID, when there is one.
        auto accessGroupId = [&]() -> std::optional<std::int32_t> {
            // A rule without an access group, or one whose group is not stored, yields no value,
            // and the column is then written as null.
            if (rule.accessGroupUuid.is_nil())
                return std::nullopt;
            auto lookup = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_GROUP_DATA_BY_UUID_AND_FQDN">()));
            da::bindUuidOrNull(*lookup, 0, rule.accessGroupUuid);
            lookup->setString(1, "");
            auto rows = lookup->executeQuery();
            std::optional<std::int32_t> id;
            if (rows && rows->next())
                id = rows->getInt32(0);
            while (rows && rows->next())
            {
            }
            return id;
        };
        // The statements of one rule row; familyId and the stored values are those of the version replaced.
        auto insert = [&](bool enabled, std::optional<std::int32_t> familyId, const boost::uuids::uuid& creator,
                          std::optional<std::int64_t> usersActions) -> std::int32_t {
            // Writes one version row and returns its id. Both callers share it: a first version
            // comes without a family, and a successor brings the family, creator and users'
            // actions read from the version it replaces.
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_RULE_WITH_GUID">()));
            prepared->setBool(0, enabled);
            // The texts are cut to a fixed length before binding: 256 for the name, 1024 for the
            // message and 255 for the category. The XML below is bound whole, because a later
            // import is compared with it.
            prepared->setWString(1, da::cutUtf16(rule.name, 256));
            prepared->setWString(2, da::cutUtf16(rule.message, 1024));
            prepared->setInt32(3, rule.severityScore);
            prepared->setWString(4, da::cutUtf16(rule.category, 255));
            prepared->setString(5, xml);
            prepared->setInt32(6, valid ? 1 : 0);
            da::bindUuidOrNull(*prepared, 7, rule.guid);
            // A first version cannot know its family yet, since the family id is its own row id;
            // it is inserted with null and completed further down.
            if (familyId)
                prepared->setInt32(8, *familyId);
            else
                prepared->setNull(8);
            prepared->setInt32(9, rule.os);
            da::bindUuidOrNull(*prepared, 10, creator);
            // The actions from the rule's XML and those chosen by users go into separate columns,
            // 11 and 13, so a new import can renew the first without losing the second.
            prepared->setInt32(11, static_cast<std::int32_t>(rule.actions));
            prepared->setInt32(12, static_cast<std::int32_t>(flags.bits));
            // Null means that users have chosen nothing, which differs from a stored 0.
            if (usersActions)
                prepared->setInt64(13, *usersActions);
            else
                prepared->setNull(13);
            // The new row takes its revision on the transaction's own connection, so the number is
            // obtained within the same unit of work as the insert.
            prepared->setInt32(14, nextRulesRevision(*connection, statements()));
            if (buildNumber)
                prepared->setUInt32(15, *buildNumber);
            else
                prepared->setNull(15);
            if (const auto group = accessGroupId())
                prepared->setInt32(16, *group);
            else
                prepared->setNull(16);
            std::uint32_t id = 0;
            // Exactly one row and a readable id are required, because tags, techniques and targets
            // are attached by that id. The exception leaves the lambda and so undoes the
            // transaction.
            if (prepared->executeUpdate() != 1 || !connection->lastInsertId32(id))
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            // A successor already carries its family from parameter 8 and is complete.
            if (familyId)
                return static_cast<std::int32_t>(id);
            // The first version becomes the head of its family: a row inserted as id 57 now gets
            // family 57. Later versions and the targets rely on this, so a failed update ends the
            // whole attempt.
            auto family = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_FAMILY_ID">()));
            family->setInt32(0, static_cast<std::int32_t>(id));
            if (family->executeUpdate() != 1)
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            return static_cast<std::int32_t>(id);
        };
        {
            // The newest version with this guid decides between the three cases: new rule, same
            // body or changed body.
            auto newest = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_NEWEST_RULE_WITH_GUID">()));
            da::bindUuidOrNull(*newest, 0, rule.guid);
            auto rows = newest->executeQuery();
            if (!rows || !rows->next())
            {
                isNew = true;
                // A rule whose XML is not valid is still stored, but disabled. It has no
                // predecessor, so the creator comes from the rule itself and there are no users'
                // actions to carry over.
                const std::int32_t id = insert(valid, std::nullopt, rule.creatorUuid, std::nullopt);
                *ruleId = *ruleFamilyId = id;
            }
            else
            {
                const std::int32_t previousId = rows->getInt32(0);
                // A stored row without a family is taken as the first of its own, so its id serves
                // as the family id.
                const std::int32_t familyId = rows->isNull(1) ? previousId : rows->getInt32(1);
                // The values below are copied out before next() is called again, which leaves this
                // row. They are needed later, after the version has been superseded.
                const bool storedEnabled = rows->getBool(2);
                const boost::uuids::uuid creator = da::readUuidOrNil(*rows, 3);
                const std::int32_t storedStatus = rows->getInt32(4);
                std::optional<std::int64_t> usersActions;
                if (!rows->isNull(5))
                    usersActions = rows->getInt64(5);
                const std::string storedXml = rows->getString(6);
                const std::int32_t storedFlags = rows->getInt32(7);
                while (rows->next())
                {
                }
                *ruleId = previousId;
                *ruleFamilyId = familyId;
                // The bodies are compared as whole texts, so a change in white space alone also
                // makes a new version.
                if (storedXml == xml)
                {
                    // The same body may belong to a version that was superseded or removed;
                    // importing it again brings that very row back to status 0 instead of adding a
                    // copy.
                    if (storedStatus != 0)
                    {
                        auto status = connection->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
                        status->setInt32(0, 0);
                        status->setInt32(1, nextRulesRevision(*connection, statements()));
                        status->setInt32(2, previousId);
                        // The kept version must end up current, because the rest of the method
                        // goes by that; if the row was not changed, the transaction is given up.
                        if (status->executeUpdate() != 1)
                            throw utils::DomainError(utils::ErrorCode::Internal,
                                                     "The stored rule version could not be made current");
                    }
                    // Both sides are compared as signed 32-bit values, as the column holds them.
                    // With the top bit set, both are negative, so equal bits still compare equal.
                    // Equal flags cause no write and take no new revision.
                    if (static_cast<std::int32_t>(flags.bits) != storedFlags)
                    {
                        auto update = connection->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_FLAGS">()));
                        update->setInt32(0, static_cast<std::int32_t>(flags.bits));
                        update->setInt32(1, nextRulesRevision(*connection, statements()));
                        update->setInt32(2, previousId);
                        update->executeUpdate();
                    }
                    // The row stays, so its techniques and references stay as well, and the target
                    // step has to compare before it writes.
                    kept = true;
                }
                else
                {
                    // The old version is superseded before its successor is inserted. Both happen
                    // in the same transaction, so a failure in between leaves the old one current.
                    auto deactivate = connection->prepareCachedStatement(
                        statements().getStatement(dbc::sqlStatement<"DEACTIVATE_OLD_RULE">()));
                    deactivate->setInt32(0, nextRulesRevision(*connection, statements()));
                    deactivate->setInt32(1, previousId);
                    deactivate->executeUpdate();
                    // Users' actions chosen for a rule that now names no malicious target would act on nothing.
                    if (usersActions && rule.maliciousTarget == 3)
                        usersActions.reset();
                    // An import never switches on a rule that was disabled: the new version is
                    // enabled only if the old one was and the XML is valid. With a stored state of
                    // disabled and valid XML the result is disabled.
                    const std::int32_t id = insert(valid && storedEnabled, familyId, creator, usersActions);
                    // Tags are stored for a version id and not for the family, so without this
                    // copy the new version would start with none.
                    auto copyTags = connection->prepareStatement(
                        statements().formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), kContentRuleType));
                    copyTags->setInt64(0, id);
                    copyTags->setInt32(1, 0);
                    copyTags->setInt64(2, previousId);
                    copyTags->executeUpdate();
                    *ruleId = id;
                }
            }
            // Runs for a first version and for a successor, both of which have a new row id with
            // nothing attached to it yet. For a kept version these inserts would repeat what is
            // already stored.
            if (!kept)
            {
                auto mitre = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"INSERT_MITRE_ID_WITH_RULE_ID">()));
                // One prepared statement serves all techniques; each round binds both parameters
                // again before it executes.
                for (const auto& technique : rule.mitreIds)
                {
                    mitre->setInt32(0, *ruleId);
                    mitre->setString(1, technique);
                    mitre->executeUpdate();
                }
                if (!rule.ruleRefs.empty())
                {
                    auto refs = connection->prepareCachedStatement(
                        statements().getStatement(dbc::sqlStatement<"STORE_RULE_REFERENCED_RULE">()));
                    // References are stored by guid and not by row id, so a reference does not
                    // depend on which version of the other rule is current.
                    for (const auto& referenced : rule.ruleRefs)
                    {
                        refs->setInt32(0, *ruleId);
                        da::bindUuidOrNull(*refs, 1, referenced);
                        refs->executeUpdate();
                    }
                }
            }
        }
        // A known rule keeps its targets unless the caller asks for replacement. A new rule passes
        // this point in either case, since it has no targets yet.
        if (!isNew && !replaceTargets)
            return true;
        // The family's targets are replaced whether the body changed or not: a file imported again with other
        // targets moves the rule.
        std::vector<int> wanted(targets.begin(), targets.end());
        // Sorting and dropping repeats makes the list comparable with the stored one and keeps a
        // group from being inserted twice: {7, 3, 7} becomes {3, 7}.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (kept)
        {
            // The same body with the same targets changes nothing the agents must fetch again.
            std::vector<int> stored;
            // Only a kept version needs this comparison. A new row has taken a new revision
            // already, so writing its targets again costs no further one.
            auto read = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
            read->setInt32(0, kContentRuleType);
            read->setInt64(1, *ruleFamilyId);
            auto rows = read->executeQuery();
            while (rows && rows->next())
                stored.push_back(rows->getInt32(0));
            // Brought into the same order as the wanted list, since comparing vectors depends on
            // order.
            std::sort(stored.begin(), stored.end());
            stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
            if (stored == wanted)
                return true;
        }
        // The old targets go first and the wanted ones are inserted after, in the same
        // transaction, so no committed state shows the family without its targets in between. An
        // empty wanted list leaves the family with no target.
        auto remove = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
        remove->setInt32(0, kContentRuleType);
        remove->setInt64(1, *ruleFamilyId);
        remove->executeUpdate();
        auto insertTarget =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
        for (int group : wanted)
        {
            insertTarget->setInt32(0, kContentRuleType);
            // The target belongs to the family id and not to the version id, which is why the next
            // version of the rule finds it without a copy.
            insertTarget->setInt64(1, *ruleFamilyId);
            insertTarget->setInt32(2, group);
            insertTarget->executeUpdate();
        }
        if (kept)
        {
            // Only the targets changed: the kept version (active, status 0 by now) takes a new revision, so that
            // the agents see a new rules version and fetch the rule with its targets.
            auto stamp = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
            stamp->setInt32(0, 0);
            stamp->setInt32(1, nextRulesRevision(*connection, statements()));
            stamp->setInt32(2, *ruleId);
            stamp->executeUpdate();
        }
        return true;
    });
    return stored;
}

// Switches a rule on or off and returns true when the rule is in the wanted state afterwards,
// whether or not this call changed it. False tells the caller that no such rule was found.
bool RulesEditingDataAccess::markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_ENABLED">()));
        prepared->setBool(0, enabled);
        prepared->setInt32(1, nextRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        // The opposite state is bound as a condition, so that only a rule that really changes is
        // updated and gets a new revision. Enabling rule 8 binds true as the new state and false
        // as the state it must have now.
        prepared->setBool(3, !enabled);
        if (prepared->executeUpdate() == 1)
            return true;
        // Nothing changed: the rule is in that state already, or there is no such rule.
        auto exists =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_EXISTS">()));
        exists->setInt32(0, ruleId);
        auto rows = exists->executeQuery();
        // Existence alone turns "nothing changed" into success; a missing rule gives false.
        const bool found = rows && rows->next();
        while (rows && rows->next())
        {
        }
        return found;
    });
}

// Marks the version as removed instead of deleting its row, then clears the exclusion bindings of
// its family where that is due. The result tells only whether the status update hit exactly one
// row.
bool RulesEditingDataAccess::markRuleWithRemoved(int ruleId, int, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto status =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
        // Status 2 marks a removed rule; importing the same XML again can set it back to 0 in
        // updateRuleByGuid.
        status->setInt32(0, 2);
        status->setInt32(1, nextRulesRevision(*connection, statements()));
        status->setInt32(2, ruleId);
        // Kept for the end, because the family step below runs whatever the outcome here and does
        // not alter the result.
        const bool changed = status->executeUpdate() == 1;
        // Only the removed rule's own family loses its exclusions, and only when no version of it is left
        // in force: the bindings of every other rule stay.
        auto family = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
        family->setInt32(0, ruleId);
        auto rows = family->executeQuery();
        if (rows && rows->next())
        {
            // The id is copied before the remaining rows are read, since next() leaves the row it
            // came from.
            const std::int32_t familyId = rows->getInt32(0);
            while (rows->next())
            {
            }
            auto unbind = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSIONS_FOR_RULE">()));
            // The statement uses the family in two places, and both need the same id.
            unbind->setInt32(0, familyId);
            unbind->setInt32(1, familyId);
            unbind->executeUpdate();
        }
        return changed;
    });
}

// Takes no new rules revision, unlike the changes of state above. A rule id that matches nothing
// goes unnoticed, as the row count is not looked at.
void RulesEditingDataAccess::clearRuleFlagNew(int ruleId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"CLEAR_RULE_FLAG_NEW">()));
        prepared->setInt32(0, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Enables the rules that the given rule refers to, relying on the references that updateRuleByGuid
// stored for that version id. One revision number is bound for the whole statement, so the rules
// it updates share it.
void RulesEditingDataAccess::enableReferencedRules(int ruleId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"ENABLE_REFERENCED_RULES">()));
        prepared->setInt32(0, nextRulesRevision(*connection, statements()));
        prepared->setInt32(1, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

}  // namespace da

// Exclusions of the built-in content: states, duplicates, rule families, creation, reading and updates.
namespace da
{

namespace
{

// The object type number that marks an exclusion, both in the target rows and in the audit
// records. It keeps exclusion 12 apart from rule family 12 in the shared target statements.
constexpr std::int32_t kContentExclusionType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
// Deleting an exclusion means giving it this state; the row itself remains.
constexpr std::int32_t kExclusionDeletedState = 1;
constexpr std::int32_t kOperationCreated = static_cast<std::int32_t>(ah::ActionHistoryOperation::Created);
constexpr std::int32_t kOperationModified = static_cast<std::int32_t>(ah::ActionHistoryOperation::Modified);
constexpr std::int32_t kOperationDeleted = static_cast<std::int32_t>(ah::ActionHistoryOperation::Deleted);
constexpr std::int32_t kOperationAddedToRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::AddedToRule);
constexpr std::int32_t kOperationRemovedFromRule =
    static_cast<std::int32_t>(ah::ActionHistoryOperation::RemovedFromRule);
constexpr std::int32_t kOperationTargetsModified =
    static_cast<std::int32_t>(ah::ActionHistoryOperation::TargetsModified);

// Binds the exclusion to its rule families, replacing the bindings it had.
void bindExclusionRuleFamilies(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                               std::int32_t exclusionId, const std::vector<std::int32_t>& families)
{
    // The old bindings are cleared even when the new list is empty, which is how an exclusion ends
    // up bound to no rule.
    auto clear = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"DELETE_BINDING_FROM_EXCLUSIONS_TO_RULE">()));
    clear->setInt32(0, exclusionId);
    clear->executeUpdate();
    // Needed before the text is built: with no pairs there would be no last comma to remove and no
    // values to insert.
    if (families.empty())
        return;
    std::string pairs;
    // Builds the value list for a single insert. Exclusion 12 with families 5 and 9 gives "(12,
    // 5),(12, 9)," and the last comma is then taken off. Only integers are formatted in, so the
    // text needs no quoting.
    for (std::int32_t family : families)
        pairs += fmt::format("({}, {}),", exclusionId, family);
    pairs.pop_back();
    connection.createStatement()->executeUpdate(
        statements.formatStatement(dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
                                   dbc::SqlIdentifier("exclusions_to_rule"), dbc::SqlFragment(pairs)));
}

// Adds one row per entry of the list and removes nothing, so for an exclusion that has targets
// already the caller must clear them first, as replaceExclusionTargets does.
void insertExclusionTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                            std::int32_t exclusionId, const std::vector<int>& targets)
{
    if (targets.empty())
        return;
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
    for (const int group : targets)
    {
        insert->setInt32(0, kContentExclusionType);
        insert->setInt64(1, exclusionId);
        insert->setInt32(2, group);
        insert->executeUpdate();
    }
}

// Returns the group ids in the order the database gives them; a caller that compares them has to
// sort them first.
std::vector<std::int32_t> readExclusionTargets(dbc::Connection& connection,
                                               const dbc::ISqlStatementsHandler& statements, std::int32_t exclusionId)
{
    std::vector<std::int32_t> targets;
    auto prepared =
        connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
    prepared->setInt32(0, kContentExclusionType);
    prepared->setInt64(1, exclusionId);
    auto rows = prepared->executeQuery();
    while (rows && rows->next())
        targets.push_back(rows->getInt32(0));
    return targets;
}

// Clears, then inserts, in that order; the other way round the removal would take the new rows
// too. An empty list leaves the exclusion without targets.
void replaceExclusionTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                             std::int32_t exclusionId, const std::vector<int>& targets)
{
    auto remove = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"REMOVE_ALL_TARGETS_FOR_OBJECT">()));
    remove->setInt32(0, kContentExclusionType);
    remove->setInt64(1, exclusionId);
    remove->executeUpdate();
    insertExclusionTargets(connection, statements, exclusionId, targets);
}

// Agents and the server's engine notice a changed exclusion by the exclusions' version, the greatest of
// them: a changed one takes the next number above all.
void bumpExclusionVersion(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                          std::int32_t exclusionId)
{
    connection.createStatement()->executeUpdate(statements.formatStatement(
        dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), dbc::SqlFragment(std::to_string(exclusionId))));
}

}  // namespace

// Marks all the given exclusions as deleted with one statement and one audit record per id if
// there is an actor. An empty list counts as done and never reaches the database, where an empty
// id list would not form a valid statement. Otherwise true needs at least one updated row.
bool RulesEditingDataAccess::deleteExclusions(const std::vector<int>& ids, const da::AuditActor* actor)
{
    if (ids.empty())
        return true;
    // The ids are our own integers, never text from outside.
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"MARK_EXCLUSIONS_WITH_STATE">(), dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ", "))));
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The list outlives a single attempt, so each one empties it; otherwise a retry would
            // record the same operation twice.
            records->clear();
            if (actor)
                for (const int id : ids)
                    records->emplace_back(id, -1, kContentExclusionType, kOperationDeleted, 0, actor->user,
                                          std::nullopt);
            auto prepared = connection->prepareStatement(request);
            prepared->setInt32(0, kExclusionDeletedState);
            return prepared->executeUpdate() > 0;
        },
        da::markWrittenOf(actor));
}

// Stores the exclusion row, its rule families and its targets in one audited call and returns the
// new id, or nothing if the call did not succeed. The row has to come first, since the bindings,
// the targets and the audit records are all made with the id the database gives it.
std::optional<int> RulesEditingDataAccess::newExclusionForRule(const da::Exclusion& exclusion, const std::string& xml,
                                                               const std::vector<int>& targets,
                                                               const da::AuditActor* actor)
{
    int newId = 0;
    int* exclusionId = &newId;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
            auto insert =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_EXCLUSION">()));
            da::bindUuidOrNull(*insert, 0, exclusion.guid);
            insert->setString(1, exclusion.definition.name);
            insert->setString(2, exclusion.definition.comment);
            insert->setString(3, exclusion.definition.category);
            insert->setBool(4, exclusion.definition.isAdvanced);
            insert->setString(5, xml);
            insert->setBool(6, exclusion.enabled);
            insert->setInt32(7, exclusion.state);
            da::bindUuidOrNull(*insert, 8, exclusion.creatorUuid);
            da::bindUuidOrNull(*insert, 9, exclusion.editorUuid);
            insert->setInt32(10, exclusion.valueB);
            insert->setInt32(11, exclusion.valueC);
            std::uint32_t id = 0;
            // An exclusion whose id is not known could never be bound to its rules or targets.
            if (insert->executeUpdate() != 1 || !connection->lastInsertId32(id))
                throw utils::DomainError(utils::ErrorCode::Internal, "The new exclusion has no id");
            *exclusionId = static_cast<int>(id);
            if (actor)
                records->emplace_back(*exclusionId, -1, kContentExclusionType, kOperationCreated, 0, actor->user,
                                      std::nullopt);
            // The helper clears bindings before it inserts, which has no effect here because the
            // id is new.
            bindExclusionRuleFamilies(*connection, statements(), *exclusionId, exclusion.ruleFamilyIds);
            if (actor)
                for (const std::int32_t family : exclusion.ruleFamilyIds)
                    records->emplace_back(*exclusionId, family, kContentExclusionType, kOperationAddedToRule, 0,
                                          actor->user, std::nullopt);
            insertExclusionTargets(*connection, statements(), *exclusionId, targets);
            return true;
        },
        da::markWrittenOf(actor));
    // The id may have been set by an attempt that failed later, so it is handed out only on
    // success.
    if (!stored)
        return std::nullopt;
    return newId;
}

// Compares the given exclusion with the stored one and writes only the parts that differ: the row,
// the family bindings and, if asked for, the targets. Each part adds its own audit records.
// Returns false if the exclusion is not stored; a call that finds nothing to change still returns
// true.
bool RulesEditingDataAccess::updateExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                             const std::vector<int>& targets, bool updateTargets,
                                             const da::AuditActor* actor)
{
    // The stored state is read once, before the audited call, and the row and family differences
    // are worked out from it. A retried attempt therefore applies the same differences.
    const std::optional<da::StoredExclusion> found = StoredRulesDataAccess(sharedCore()).getExclusion(exclusion.id);
    if (!found)
        return false;
    const da::Exclusion& stored = found->exclusion;
    const std::string& storedXml = found->xml;
    const bool rowChanged = stored.definition.name != exclusion.definition.name || storedXml != xml ||
                            stored.enabled != exclusion.enabled ||
                            stored.definition.comment != exclusion.definition.comment ||
                            stored.definition.isAdvanced != exclusion.definition.isAdvanced ||
                            stored.editorUuid != exclusion.editorUuid || stored.valueB != exclusion.valueB;
    // Sets give the sorted order that set_difference requires and drop repeated families.
    const std::set<std::int32_t> before(stored.ruleFamilyIds.begin(), stored.ruleFamilyIds.end());
    const std::set<std::int32_t> after(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end());
    std::vector<std::int32_t> removed;
    std::vector<std::int32_t> added;
    // With families {1, 2, 3} stored and {2, 3, 4} wanted, removed is {1} and added is {4}; 2 and
    // 3 keep their bindings and get no audit record.
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));

    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // A retry must not add to the records of the attempt before it.
            records->clear();
            // An unchanged row is not written and leaves no "modified" record, so the history
            // shows only what really changed.
            if (rowChanged)
            {
                auto update = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"UPDATE_EXCLUSION">()));
                update->setString(0, exclusion.definition.name);
                update->setString(1, exclusion.definition.comment);
                update->setString(2, exclusion.definition.category);
                update->setBool(3, exclusion.definition.isAdvanced);
                update->setString(4, xml);
                update->setBool(5, exclusion.enabled);
                da::bindUuidOrNull(*update, 6, exclusion.creatorUuid);
                da::bindUuidOrNull(*update, 7, exclusion.editorUuid);
                update->setInt32(8, exclusion.valueB);
                update->setInt32(9, exclusion.id);
                update->executeUpdate();
                if (actor)
                    records->emplace_back(exclusion.id, -1, kContentExclusionType, kOperationModified, 0, actor->user,
                                          std::nullopt);
            }
            if (!removed.empty() || !added.empty())
            {
                auto unbind = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSION_FROM_RULE">()));
                // Each family is unbound by its own execution, leaving the bindings to the other
                // families in place, unlike bindExclusionRuleFamilies, which clears them all.
                for (const std::int32_t family : removed)
                {
                    unbind->setInt32(0, exclusion.id);
                    unbind->setInt32(1, family);
                    unbind->executeUpdate();
                    if (actor)
                        records->emplace_back(exclusion.id, family, kContentExclusionType, kOperationRemovedFromRule, 0,
                                              actor->user, std::nullopt);
                }
                // When families were only removed there are no pairs to build, and the insert must
                // not run.
                if (!added.empty())
                {
                    std::string pairs;
                    for (const std::int32_t family : added)
                        pairs += fmt::format("({}, {}),", exclusion.id, family);
                    pairs.pop_back();
                    connection->createStatement()->executeUpdate(statements().formatStatement(
                        dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(), dbc::SqlIdentifier("exclusions_to_rule"),
                        dbc::SqlFragment(pairs)));
                    if (actor)
                        for (const std::int32_t family : added)
                            records->emplace_back(exclusion.id, family, kContentExclusionType, kOperationAddedToRule, 0,
                                                  actor->user, std::nullopt);
                }
                // A change of bindings does not touch the exclusion's row, so its version is
                // raised here unless the row was updated above.
                if (!rowChanged)
                    bumpExclusionVersion(*connection, statements(), exclusion.id);
            }
            // Without this request the targets are left alone, even if the list passed in differs
            // from the stored one.
            if (updateTargets)
            {
                // Read inside the attempt, unlike the row and the families, so the comparison uses
                // the targets as they are at that moment.
                std::vector<std::int32_t> current = readExclusionTargets(*connection, statements(), exclusion.id);
                std::vector<std::int32_t> wanted(targets.begin(), targets.end());
                // Both lists are sorted because only their content matters: stored {9, 4} and
                // wanted {4, 9, 4} both become {4, 9}, and nothing is written.
                std::sort(current.begin(), current.end());
                std::sort(wanted.begin(), wanted.end());
                wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
                if (current != wanted)
                {
                    replaceExclusionTargets(*connection, statements(), exclusion.id, wanted);
                    // As with the bindings, target rows lie outside the exclusion's row, so a
                    // change of targets alone needs the version raised to be noticed.
                    if (!rowChanged)
                        bumpExclusionVersion(*connection, statements(), exclusion.id);
                    if (actor)
                        records->emplace_back(exclusion.id, -1, kContentExclusionType, kOperationTargetsModified, 0,
                                              actor->user, std::nullopt);
                }
            }
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da
