// Exclusions of the built-in content: states, duplicates, rule families, creation, reading and updates.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/errors/DomainError.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "db/Connection.h"
#include "db/access/RulesContentDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Keeps exclusions together with their bindings to rule families and their targets. The exclusion
// row comes first, because its id is the key for bindings, targets and audit records alike.
// Creating writes all three parts in one callback; updating first reads the stored exclusion,
// works out the differences and then writes only the parts that differ. Deleting sets a state on
// the row. When an actor is given, the writing methods fill audit records beside the SQL, with -1
// in the family's place where no single family is concerned.
constexpr std::int32_t kContentExclusionType = static_cast<std::int32_t>(ah::DatabaseObjectType::Exclusion);
constexpr std::int32_t kExclusionDeletedState = 1;
constexpr std::int32_t kOperationCreated = static_cast<std::int32_t>(ah::ActionHistoryOperation::Created);
constexpr std::int32_t kOperationModified = static_cast<std::int32_t>(ah::ActionHistoryOperation::Modified);
constexpr std::int32_t kOperationDeleted = static_cast<std::int32_t>(ah::ActionHistoryOperation::Deleted);
constexpr std::int32_t kOperationAddedToRule = static_cast<std::int32_t>(ah::ActionHistoryOperation::AddedToRule);
constexpr std::int32_t kOperationRemovedFromRule =
    static_cast<std::int32_t>(ah::ActionHistoryOperation::RemovedFromRule);
constexpr std::int32_t kOperationTargetsModified =
    static_cast<std::int32_t>(ah::ActionHistoryOperation::TargetsModified);

// Stores a nil guid as NULL, the counterpart of readExclusionGuid. As a search value NULL is bound
// in the same way.
void bindExclusionGuid(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& guid)
{
    if (guid.is_nil())
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, guid.data, guid.size());
}

// Starts from a nil guid and fills it only when the column holds a value, so NULL reads as nil.
boost::uuids::uuid readExclusionGuid(dbc::ResultSet& rows, std::uint32_t index)
{
    boost::uuids::uuid guid{};
    if (!rows.isNull(index))
        rows.getBytes(index, guid.data, guid.size());
    return guid;
}

// Binds the exclusion to its rule families, replacing the bindings it had.
void bindExclusionRuleFamilies(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                               std::int32_t exclusionId, const std::vector<std::int32_t>& families)
{
    // The old bindings go first and unconditionally, so an empty family list leaves the exclusion
    // bound to nothing.
    auto clear = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"DELETE_BINDING_FROM_EXCLUSIONS_TO_RULE">()));
    clear->setInt32(0, exclusionId);
    clear->executeUpdate();
    if (families.empty())
        return;
    // Each pair ends with a comma and the last comma is cut off: exclusion 5 with families 2 and 3
    // gives "(5, 2),(5, 3)". The early return above guarantees that there is a character for
    // pop_back to remove.
    std::string pairs;
    for (std::int32_t family : families)
        pairs += fmt::format("({}, {}),", exclusionId, family);
    pairs.pop_back();
    connection.createStatement()->executeUpdate(
        statements.formatStatement(dbc::sqlStatement<"INSERT_EXCLUSION_TO_RULE">(),
                                   dbc::SqlIdentifier("exclusions_to_rule"), dbc::SqlFragment(pairs)));
}

void insertExclusionTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                            std::int32_t exclusionId, const std::vector<int>& targets)
{
    if (targets.empty())
        return;
    // One prepared statement serves all targets, with every parameter set again for each row. The
    // type is stored beside the id because an id alone does not tell which kind of object a target
    // belongs to.
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TARGET">()));
    for (const int group : targets)
    {
        insert->setInt32(0, kContentExclusionType);
        insert->setInt64(1, exclusionId);
        insert->setInt32(2, group);
        insert->executeUpdate();
    }
}

std::vector<std::int32_t> readExclusionTargets(dbc::Connection& connection,
                                               const dbc::ISqlStatementsHandler& statements, std::int32_t exclusionId)
{
    // The targets come in whatever order the query delivers, so a caller that compares them has to
    // sort them first.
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

void replaceExclusionTargets(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                             std::int32_t exclusionId, const std::vector<int>& targets)
{
    // Removal has to come before the insert, since it takes away every target of the exclusion and
    // would otherwise delete the new ones too. With an empty list the exclusion ends up without
    // targets.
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
    // The statement takes a list of ids in its text, so a single id is passed as its decimal
    // digits.
    connection.createStatement()->executeUpdate(statements.formatStatement(
        dbc::sqlStatement<"UPDATE_EXCLUSIONS_VERSIONS">(), dbc::SqlFragment(std::to_string(exclusionId))));
}

}  // namespace

std::vector<RulesContentDataAccess::ExclusionState> RulesContentDataAccess::getInternalExclusionsStates()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<ExclusionState> states;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_INTERNAL_EXCLUSIONS_STATES">()));
        // The braces fill the state by position, and a braced list is evaluated from left to
        // right, so the columns are read in the order 0, 1, 2.
        while (rows && rows->next())
            states.push_back({rows->getInt32(0), readExclusionGuid(*rows, 1), rows->getInt32(2)});
        return states;
    });
}

// The query alone decides what counts as a duplicate; the ids are returned in its order and
// without further filtering.
std::vector<int> RulesContentDataAccess::getDuplicatedInternalExclusions()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> ids;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_DUPLICATED_INTERNAL_EXCLUSIONS">()));
        while (rows && rows->next())
            ids.push_back(rows->getInt32(0));
        return ids;
    });
}

// Deletes by giving the rows the deleted state, so they stay in the table. An empty list counts as
// success, but a list for which no row was updated returns false. The request is formatted once,
// outside the callback, and reused however often the callback runs.
bool RulesContentDataAccess::deleteExclusions(const std::vector<int>& ids, const da::AuditActor* actor)
{
    if (ids.empty())
        return true;
    // The ids are our own integers, never text from outside.
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"MARK_EXCLUSIONS_WITH_STATE">(), dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ", "))));
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Starts from an empty list, so that a repeated run does not record the same change
            // twice.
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

// Runs one query for each guid and merges the answers, so the caller gets each family once even
// when several rules share it.
std::vector<int> RulesContentDataAccess::getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> familyIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILIES_BY_GUID">()));
        for (const auto& guid : ruleGuids)
        {
            bindExclusionGuid(*prepared, 0, guid);
            auto rows = prepared->executeQuery();
            // Reading to the end also finishes this result before the same statement is bound to
            // the next guid.
            while (rows && rows->next())
            {
                const std::int32_t family = rows->getInt32(0);
                // The linear search keeps the families in the order they were first met: answers
                // of 5, 2 and 5 give 5 and 2. A set would lose that order.
                if (std::find(familyIds.begin(), familyIds.end(), family) == familyIds.end())
                    familyIds.push_back(family);
            }
        }
        return familyIds;
    });
}

// Inserts the exclusion, then its family bindings, then its targets, as the last two need the new
// id. The id inside the given exclusion is not used. The result is the database's id, or nullopt
// if the audited call reports failure; a missing id throws instead.
std::optional<int> RulesContentDataAccess::newExclusionForRule(const da::Exclusion& exclusion, const std::string& xml,
                                                               const std::vector<int>& targets,
                                                               const da::AuditActor* actor)
{
    // Lives outside the callback so that the id survives it. Each run of the callback overwrites
    // it, so the value returned is that of the latest run.
    int newId = 0;
    int* exclusionId = &newId;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // Drops whatever an earlier run recorded, since that run's records would carry the id
            // of a row that was not kept.
            records->clear();
            auto insert =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_EXCLUSION">()));
            bindExclusionGuid(*insert, 0, exclusion.guid);
            insert->setString(1, exclusion.definition.name);
            insert->setString(2, exclusion.definition.comment);
            insert->setString(3, exclusion.definition.category);
            insert->setBool(4, exclusion.definition.isAdvanced);
            insert->setString(5, xml);
            insert->setBool(6, exclusion.enabled);
            insert->setInt32(7, exclusion.state);
            bindExclusionGuid(*insert, 8, exclusion.creatorUuid);
            bindExclusionGuid(*insert, 9, exclusion.editorUuid);
            insert->setInt32(10, exclusion.valueB);
            insert->setInt32(11, exclusion.valueC);
            // The insert must report exactly one row before the id is asked for; the condition
            // stops at the first failure, so an id left from an earlier insert is not picked up.
            std::uint32_t id = 0;
            // An exclusion whose id is not known could never be bound to its rules or targets.
            if (insert->executeUpdate() != 1 || !connection->lastInsertId32(id))
                throw utils::DomainError(utils::ErrorCode::Internal, "The new exclusion has no id");
            *exclusionId = static_cast<int>(id);
            if (actor)
                records->emplace_back(*exclusionId, -1, kContentExclusionType, kOperationCreated, 0, actor->user,
                                      std::nullopt);
            // The helper also clears old bindings, which for a fresh id normally finds nothing.
            // The records for the families are added separately, because the helper knows no
            // actor.
            bindExclusionRuleFamilies(*connection, statements(), *exclusionId, exclusion.ruleFamilyIds);
            if (actor)
                for (const std::int32_t family : exclusion.ruleFamilyIds)
                    records->emplace_back(*exclusionId, family, kContentExclusionType, kOperationAddedToRule, 0,
                                          actor->user, std::nullopt);
            insertExclusionTargets(*connection, statements(), *exclusionId, targets);
            return true;
        },
        da::markWrittenOf(actor));
    if (!stored)
        return std::nullopt;
    return newId;
}

// Combines two queries on one connection: the exclusion row itself, then the rules it applies to.
// If the row is missing, the result is nullopt and the second query is not run.
std::optional<da::StoredExclusion> RulesContentDataAccess::getExclusion(int exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::StoredExclusion> {
        auto info =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_INFO">()));
        info->setInt32(0, exclusionId);
        auto rows = info->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::StoredExclusion stored;
        // An alias into stored, so filling read fills the value that is returned at the end.
        da::Exclusion& read = stored.exclusion;
        // Columns are read by position, so this block has to change together with the select list
        // of the statement. The order is not that of the parameters in newExclusionForRule.
        read.id = rows->getInt32(0);
        read.guid = readExclusionGuid(*rows, 1);
        read.definition.name = rows->getString(2);
        read.definition.comment = rows->isNull(3) ? std::string() : rows->getString(3);
        read.creatorUuid = readExclusionGuid(*rows, 4);
        read.editorUuid = readExclusionGuid(*rows, 5);
        read.timestamp = rows->getDateTime(6);
        read.enabled = rows->getBool(7);
        read.state = rows->getInt32(8);
        read.definition.isAdvanced = rows->getBool(9);
        read.valueC = rows->getInt32(10);
        read.valueB = rows->getInt32(11);
        stored.xml = rows->getString(12);
        read.definition.category = rows->getString(13);
        while (rows->next())
        {
        }

        auto summary = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_RULES_SUMMARY">()));
        summary->setInt32(0, exclusionId);
        auto rules = summary->executeQuery();
        // The family ids are collected from the rules, one for each rule. Two rules of family 5
        // therefore put 5 into ruleFamilyIds twice, and users of the list must allow for repeats,
        // as updateExclusion does with its sets.
        while (rules && rules->next())
        {
            da::ExclusionRuleSummary rule;
            rule.ruleId = rules->getInt32(0);
            rule.guid = readExclusionGuid(*rules, 1);
            rule.ruleFamilyId = rules->getInt32(2);
            rule.severityScore = rules->getInt32(3);
            // The class is worked out from the score just read, so the two cannot disagree.
            rule.severity = da::severityClassOfScore(rule.severityScore);
            rule.name = rules->getString(4);
            rule.category = rules->getString(5);
            read.ruleFamilyIds.push_back(rule.ruleFamilyId);
            read.rulesSummary.push_back(std::move(rule));
        }
        return stored;
    });
}

// Returns false when the exclusion does not exist. Otherwise it compares the stored form with the
// wanted one and treats the row, the bindings and the targets separately, so a part found equal is
// neither written nor recorded.
bool RulesContentDataAccess::updateExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                             const std::vector<int>& targets, bool updateTargets,
                                             const da::AuditActor* actor)
{
    const std::optional<da::StoredExclusion> found = getExclusion(exclusion.id);
    if (!found)
        return false;
    const da::Exclusion& stored = found->exclusion;
    const std::string& storedXml = found->xml;
    // Decides whether the row is written at all. The bindings and targets are left out, as they
    // are compared on their own below.
    const bool rowChanged = stored.definition.name != exclusion.definition.name || storedXml != xml ||
                            stored.enabled != exclusion.enabled ||
                            stored.definition.comment != exclusion.definition.comment ||
                            stored.definition.isAdvanced != exclusion.definition.isAdvanced ||
                            stored.editorUuid != exclusion.editorUuid || stored.valueB != exclusion.valueB;
    // Sets drop repeated families and give the sorted order that set_difference requires. With 1,
    // 2, 3 stored and 2, 3, 4 wanted, removed becomes 1 and added becomes 4, while 2 and 3 are
    // left alone.
    const std::set<std::int32_t> before(stored.ruleFamilyIds.begin(), stored.ruleFamilyIds.end());
    const std::set<std::int32_t> after(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end());
    std::vector<std::int32_t> removed;
    std::vector<std::int32_t> added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));

    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            // The differences above are worked out once, but the records are built anew in each
            // run, so they must start empty.
            records->clear();
            if (rowChanged)
            {
                auto update = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"UPDATE_EXCLUSION">()));
                // The parameter order differs from the insert's: there is no guid or state here,
                // and the id comes last to select the row.
                update->setString(0, exclusion.definition.name);
                update->setString(1, exclusion.definition.comment);
                update->setString(2, exclusion.definition.category);
                update->setBool(3, exclusion.definition.isAdvanced);
                update->setString(4, xml);
                update->setBool(5, exclusion.enabled);
                bindExclusionGuid(*update, 6, exclusion.creatorUuid);
                bindExclusionGuid(*update, 7, exclusion.editorUuid);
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
                // Only the families that dropped out are unbound, one by one, so that bindings
                // which stay are not deleted and inserted again.
                for (const std::int32_t family : removed)
                {
                    unbind->setInt32(0, exclusion.id);
                    unbind->setInt32(1, family);
                    unbind->executeUpdate();
                    if (actor)
                        records->emplace_back(exclusion.id, family, kContentExclusionType, kOperationRemovedFromRule, 0,
                                              actor->user, std::nullopt);
                }
                if (!added.empty())
                {
                    // An insert needs at least one pair, hence the check around this block. It
                    // also makes sure that pop_back finds the trailing comma.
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
                // Changed bindings alone leave the exclusion's row unwritten, so the version has
                // to be raised explicitly for them to be noticed. After a row update this step is
                // skipped.
                if (!rowChanged)
                    bumpExclusionVersion(*connection, statements(), exclusion.id);
            }
            // Without this flag the targets argument is ignored. With it, an empty list is a real
            // request and removes every target.
            if (updateTargets)
            {
                // Unlike the row and the families, the targets are read inside the callback, so
                // each run compares with what is stored at that moment.
                std::vector<std::int32_t> current = readExclusionTargets(*connection, statements(), exclusion.id);
                std::vector<std::int32_t> wanted(targets.begin(), targets.end());
                // Both lists are sorted so that order does not count as a change, and unique needs
                // sorted input because it removes only neighbouring repeats. Wanted targets 7, 3,
                // 7 become 3, 7, which equals a stored 3, 7 and causes no write.
                std::sort(current.begin(), current.end());
                std::sort(wanted.begin(), wanted.end());
                wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
                if (current != wanted)
                {
                    // Passes the list without repeats, so each target is inserted once.
                    replaceExclusionTargets(*connection, statements(), exclusion.id, wanted);
                    if (!rowChanged)
                        bumpExclusionVersion(*connection, statements(), exclusion.id);
                    // One record covers the whole replacement, however many targets were added or
                    // removed.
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
