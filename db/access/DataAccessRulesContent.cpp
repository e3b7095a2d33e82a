// Rules stored by their guid, their installation state, tags and object targets.
#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/CloudExportDataAccess.h"
#include "db/access/ConsoleRulesDataAccess.h"
#include "db/access/Rule.h"
#include "db/access/RulesContentDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Number under which a rule's targets and tags are stored; reads and writes must use the same one
// to find each other's rows.
constexpr std::int32_t kContentRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);

// Writes a nil guid as SQL null instead of sixteen zero bytes; readRuleGuid turns that null back
// into a nil guid, so the pair must change together.
void bindRuleGuid(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& guid)
{
    if (guid.is_nil())
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, guid.data, guid.size());
}

boost::uuids::uuid readRuleGuid(dbc::ResultSet& rows, std::uint32_t index)
{
    // The guid starts out nil and stays so when the column is null.
    boost::uuids::uuid guid{};
    if (!rows.isNull(index))
        rows.getBytes(index, guid.data, guid.size());
    return guid;
}

// Cuts to at most limit UTF-16 units without splitting a surrogate pair.
std::u16string cutRuleText(std::u16string text, std::size_t limit)
{
    // A text of exactly the limit is returned whole. The limit must be above zero, because the
    // unit before the cut is looked at below.
    if (text.size() <= limit)
        return text;
    std::size_t length = limit;
    // A high surrogate as the last kept unit would lose its other half. With a limit of 256 and a
    // high surrogate at index 255, the text is cut to 255 units.
    if (text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF)
        --length;
    text.resize(length);
    return text;
}

// Shared by the internal list, the active list and the single lookup, so their three statements
// must select the same seven columns in this order.
da::RuleStatusAndFlags readRuleStatusRow(dbc::ResultSet& rows)
{
    da::RuleStatusAndFlags status;
    status.ruleId = rows.getInt32(0);
    status.guid = readRuleGuid(rows, 1);
    status.status = rows.getInt32(2);
    status.flags = rows.getInt32(3);
    status.actions = rows.getInt32(4);
    status.severityScore = rows.getInt32(5);
    // The severity class is derived from the score just read, not stored in a column of its own,
    // so the score has to be set first.
    status.severity = da::severityClassOfScore(status.severityScore);
    status.enabled = rows.getBool(6);
    return status;
}

// The rules revision only grows, within the process and across the rows already stored.
std::int32_t nextRulesRevision(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements)
{
    // One counter serves all the classes in this file that change rules, whichever connection they
    // use.
    static std::mutex mutex;
    static std::int32_t last = 0;
    std::int32_t stored = 0;
    auto rows = connection.createStatement()->executeQuery(
        statements.getStatement(dbc::sqlStatement<"GET_CURRENT_RULES_REVISION">()));
    // With no row or a null revision the stored value stays 0, and the counter alone decides.
    if (rows && rows->next() && !rows->isNull(0))
        stored = rows->getInt32(0);
    // The query runs before the lock is taken, so threads do not wait on each other's database
    // call. A stored value that is out of date by now does no harm, because the maximum with the
    // counter still lies above every number given out by this process.
    std::lock_guard lock(mutex);
    // With a counter of 10 and a stored revision of 12 the result is 13; a second call that still
    // reads 12 gives 14. A number drawn by an attempt that is rolled back is not reused, so
    // revisions can have gaps.
    last = std::max(last, stored) + 1;
    return last;
}

}  // namespace

std::vector<da::RuleStatusAndFlags> RulesContentDataAccess::getInternalRulesStatus()
{
    // The list is created inside the attempt, so rows read before a failure are dropped with it.
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleStatusAndFlags> statuses;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_INTERNAL_RULES_STATUS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            statuses.push_back(readRuleStatusRow(*rows));
        return statuses;
    });
}

std::vector<da::RuleStatusAndFlags> RulesContentDataAccess::getActiveRulesStatus()
{
    // Differs from getInternalRulesStatus only in the statement that selects the rows; the row
    // reader is the same.
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleStatusAndFlags> statuses;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_ACTIVE_RULES_STATUS">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            statuses.push_back(readRuleStatusRow(*rows));
        return statuses;
    });
}

std::optional<da::RuleStatusAndFlags> RulesContentDataAccess::getRuleStatus(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::RuleStatusAndFlags> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_STATUS">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        // An unknown rule id gives an empty optional, which callers can tell from a rule whose
        // fields are all zero.
        if (!rows || !rows->next())
            return std::nullopt;
        return readRuleStatusRow(*rows);
    });
}

// Looks up the rule and family ids of a guid and reports a missing rule to the caller's sink as an
// error, so it suits callers that expect the rule to exist.
std::optional<sql_common::RuleIds> RulesContentDataAccess::findRuleIdWhereGuid(IReporting& sink,
                                                                               const boost::uuids::uuid& guid)
{
    auto result = retrySqlValue([&](dbc::Connection* connection) -> std::optional<sql_common::RuleIds> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_WHERE_GUID">()));
        bindRuleGuid(*prepared, 0, guid);
        auto rows = prepared->executeQuery();
        // A null family is returned as 0 here, whereas updateRuleByGuid takes the rule's own id in
        // that case.
        if (rows && rows->next())
            return sql_common::RuleIds{rows->getInt32(0), rows->isNull(1) ? 0 : rows->getInt32(1)};
        return std::nullopt;
    });
    // Checked after the retries have ended, so a missing rule is reported once and not per
    // attempt.
    if (!result)
        sink.error("Error getting IDs for rule (guid: {})", boost::uuids::to_string(guid));
    return result;
}

std::optional<std::string> RulesContentDataAccess::getRuleBody(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_BODY_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        // Only a missing row gives an empty optional; a rule with an empty body still returns a
        // string.
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

// Stores a rule under its guid in one transaction and returns its rule and family ids. An unknown
// guid gets a first version, a stored version with the same body is kept, and a different body
// retires the stored version and inserts a successor in the same family. Afterwards the family's
// targets are brought in line with the given ones, if that is asked for or the rule is new. The
// audit context is not used.
sql_common::RuleIds RulesContentDataAccess::updateRuleByGuid(const da::RuleToStore& rule, std::string_view xml,
                                                             bool valid, const std::vector<int>& targets,
                                                             da::RuleFlags flags, bool replaceTargets,
                                                             audit_log::IAuditContext*,
                                                             boost::optional<unsigned int> buildNumber)
{
    sql_common::RuleIds stored;
    // The lambda writes through these pointers into the value returned at the end. Every path sets
    // both ids again, so a retried attempt leaves no id of a failed one behind.
    std::int32_t* ruleId = &stored.ruleId;
    std::int32_t* ruleFamilyId = &stored.ruleFamilyId;
    // A failure inside passes as an exception, so that the transaction undoes what the attempt had changed: a
    // superseded version without its successor would leave the rule with no current version.
    retrySqlTransaction([&](dbc::Connection* connection) {
        // Both flags live inside the lambda, because a retried attempt may find a different stored
        // state and must decide afresh.
        bool isNew = false;
        // The stored version is kept: its body is the one given.
        bool kept = false;
        // The access group is the stored group of the rule's access-group UUID, when there is one.
        auto accessGroupId = [&]() -> std::optional<std::int32_t> {
            // A nil UUID skips the lookup. That case and a UUID without a stored group both end in
            // a null access group column.
            if (rule.accessGroupUuid.is_nil())
                return std::nullopt;
            auto lookup = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_GROUP_DATA_BY_UUID_AND_FQDN">()));
            bindRuleGuid(*lookup, 0, rule.accessGroupUuid);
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
            // Inserts one version and returns its id. FamilyId is empty only for the first version
            // of a rule, whose family is not known until the row exists.
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_RULE_WITH_GUID">()));
            prepared->setBool(0, enabled);
            // Over-long texts are shortened instead of failing the import: a name of 300 units
            // keeps its first 256, or 255 if the cut would split a pair. The body is written
            // uncut, since the comparison with the stored body needs it whole.
            prepared->setWString(1, cutRuleText(rule.name, 256));
            prepared->setWString(2, cutRuleText(rule.message, 1024));
            prepared->setInt32(3, rule.severityScore);
            prepared->setWString(4, cutRuleText(rule.category, 255));
            prepared->setString(5, xml);
            // A rule whose body is not valid is still stored, marked with 0, and both callers of
            // this lambda then pass it as disabled.
            prepared->setInt32(6, valid ? 1 : 0);
            bindRuleGuid(*prepared, 7, rule.guid);
            if (familyId)
                prepared->setInt32(8, *familyId);
            else
                prepared->setNull(8);
            prepared->setInt32(9, rule.os);
            bindRuleGuid(*prepared, 10, creator);
            prepared->setInt32(11, static_cast<std::int32_t>(rule.actions));
            prepared->setInt32(12, static_cast<std::int32_t>(flags.bits));
            if (usersActions)
                prepared->setInt64(13, *usersActions);
            else
                prepared->setNull(13);
            // Drawn at insertion, hence after the number given to a replaced version, so the
            // successor carries the higher revision.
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
            // Either an insert that did not add exactly one row or an unavailable id throws, which
            // also undoes the deactivation of the previous version.
            if (prepared->executeUpdate() != 1 || !connection->lastInsertId32(id))
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            // A successor already carries its family id and needs no second statement.
            if (familyId)
                return static_cast<std::int32_t>(id);
            auto family = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_FAMILY_ID">()));
            // The first version founds the family with its own id: a new rule stored as 40 gets
            // family 40, and a later version 57 stays in family 40.
            family->setInt32(0, static_cast<std::int32_t>(id));
            if (family->executeUpdate() != 1)
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            return static_cast<std::int32_t>(id);
        };
        {
            // The newest stored version decides which of the three paths is taken.
            auto newest = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_NEWEST_RULE_WITH_GUID">()));
            bindRuleGuid(*newest, 0, rule.guid);
            auto rows = newest->executeQuery();
            if (!rows || !rows->next())
            {
                isNew = true;
                // A new rule is enabled exactly when it is valid. It takes its creator from the
                // import and has no users' actions yet.
                const std::int32_t id = insert(valid, std::nullopt, rule.creatorUuid, std::nullopt);
                *ruleId = *ruleFamilyId = id;
            }
            else
            {
                const std::int32_t previousId = rows->getInt32(0);
                // A stored row without a family counts as the founder of its own: version 40 with
                // a null family is treated as family 40.
                const std::int32_t familyId = rows->isNull(1) ? previousId : rows->getInt32(1);
                const bool storedEnabled = rows->getBool(2);
                // The creator of the stored version goes on to its successor; the one in the
                // import is used only for a first version.
                const boost::uuids::uuid creator = readRuleGuid(*rows, 3);
                const std::int32_t storedStatus = rows->getInt32(4);
                std::optional<std::int64_t> usersActions;
                if (!rows->isNull(5))
                    usersActions = rows->getInt64(5);
                // All columns are copied out before the loop below moves the cursor past this row.
                const std::string storedXml = rows->getString(6);
                const std::int32_t storedFlags = rows->getInt32(7);
                while (rows->next())
                {
                }
                *ruleId = previousId;
                *ruleFamilyId = familyId;
                // The bodies are compared as plain text, so a change in white space alone already
                // makes a new version. When they are equal, only status, flags and targets can
                // change; name, score and the other fields stay as stored.
                if (storedXml == xml)
                {
                    // A version that markRuleWithRemoved had set to status 2 comes back into force
                    // here when the same body is imported again. Its enabled state is not touched.
                    if (storedStatus != 0)
                    {
                        auto status = connection->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
                        status->setInt32(0, 0);
                        status->setInt32(1, nextRulesRevision(*connection, statements()));
                        status->setInt32(2, previousId);
                        if (status->executeUpdate() != 1)
                            throw utils::DomainError(utils::ErrorCode::Internal,
                                                     "The stored rule version could not be made current");
                    }
                    // Compared first, so that importing an unchanged rule again takes no new
                    // revision.
                    if (static_cast<std::int32_t>(flags.bits) != storedFlags)
                    {
                        auto update = connection->prepareCachedStatement(
                            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_FLAGS">()));
                        update->setInt32(0, static_cast<std::int32_t>(flags.bits));
                        update->setInt32(1, nextRulesRevision(*connection, statements()));
                        update->setInt32(2, previousId);
                        update->executeUpdate();
                    }
                    kept = true;
                }
                else
                {
                    // The old version is retired before its successor goes in, so the old one gets
                    // the lower revision of the two.
                    auto deactivate = connection->prepareCachedStatement(
                        statements().getStatement(dbc::sqlStatement<"DEACTIVATE_OLD_RULE">()));
                    deactivate->setInt32(0, nextRulesRevision(*connection, statements()));
                    deactivate->setInt32(1, previousId);
                    deactivate->executeUpdate();
                    // Users' actions chosen for a rule that now names no malicious target would act on nothing.
                    if (usersActions && rule.maliciousTarget == 3)
                        usersActions.reset();
                    // A stored version that is disabled leaves its successor disabled, and an
                    // invalid body is not enabled even if the stored version was. Creator and
                    // users' actions come from the stored row.
                    const std::int32_t id = insert(valid && storedEnabled, familyId, creator, usersActions);
                    // Tags belong to a single version and not to the family, so the successor has
                    // to be given those of the previous one. The object type is formatted into the
                    // statement text; only the ids and the number between them are bound.
                    auto copyTags = connection->prepareStatement(
                        statements().formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), kContentRuleType));
                    copyTags->setInt64(0, id);
                    copyTags->setInt32(1, 0);
                    copyTags->setInt64(2, previousId);
                    copyTags->executeUpdate();
                    *ruleId = id;
                }
            }
            // A kept version is skipped, since the same body was stored with its techniques and
            // references before and a second insert would repeat them.
            if (!kept)
            {
                auto mitre = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"INSERT_MITRE_ID_WITH_RULE_ID">()));
                // One prepared statement serves all techniques; both parameters are bound again in
                // each round.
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
                    for (const auto& referenced : rule.ruleRefs)
                    {
                        // References are stored by guid and not by rule id, so the referenced rule
                        // need not be looked up here.
                        refs->setInt32(0, *ruleId);
                        bindRuleGuid(*refs, 1, referenced);
                        refs->executeUpdate();
                    }
                }
            }
        }
        // For a known rule the caller decides whether its targets may be replaced; without that
        // wish, targets set elsewhere survive an import. A new rule goes on in either case, as it
        // has no targets yet.
        if (!isNew && !replaceTargets)
            return true;
        // The family's targets are replaced whether the body changed or not: a file imported again with other
        // targets moves the rule.
        std::vector<int> wanted(targets.begin(), targets.end());
        // Sorted and freed of duplicates for two reasons: the comparison with the stored targets
        // needs one fixed order, and each group must be inserted once. Targets {5, 3, 5} become
        // {3, 5}.
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (kept)
        {
            // The same body with the same targets changes nothing the agents must fetch again.
            std::vector<int> stored;
            // The list declared above hides the outer ids of the same name; ruleFamilyId still
            // points into the outer value.
            auto read = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
            read->setInt32(0, kContentRuleType);
            read->setInt64(1, *ruleFamilyId);
            auto rows = read->executeQuery();
            while (rows && rows->next())
                stored.push_back(rows->getInt32(0));
            std::sort(stored.begin(), stored.end());
            stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
            // Leaving here still commits a status or flags change made above.
            if (stored == wanted)
                return true;
        }
        // Targets hang on the family id, so they hold across versions and need no copying when a
        // new one is stored. Removing all and inserting the wanted ones also covers an empty list,
        // which leaves the rule without targets.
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
            insertTarget->setInt64(1, *ruleFamilyId);
            insertTarget->setInt32(2, group);
            insertTarget->executeUpdate();
        }
        // A version inserted in this attempt took its revision with the insert and needs no
        // further one.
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

// Switches a rule on or off and returns whether the rule exists, not whether anything changed.
// Enabling a rule that is already enabled updates no row, finds the rule in the second query and
// returns true. The audit context is not used.
bool RulesContentDataAccess::markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_ENABLED">()));
        prepared->setBool(0, enabled);
        // Drawn before it is known whether a row changes, so a call without effect still uses up a
        // number.
        prepared->setInt32(1, nextRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        // The opposite state is bound as well, which lets the row count show whether the rule
        // really changed.
        prepared->setBool(3, !enabled);
        if (prepared->executeUpdate() == 1)
            return true;
        // Nothing changed: the rule is in that state already, or there is no such rule.
        auto exists =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_EXISTS">()));
        exists->setInt32(0, ruleId);
        auto rows = exists->executeQuery();
        const bool found = rows && rows->next();
        while (rows && rows->next())
        {
        }
        return found;
    });
}

// Sets a rule's status to 2 and keeps its row, so that an import of the same body can revive it.
// The result tells whether exactly one row changed; the clean-up of exclusions runs in either case
// and does not affect it. The second argument and the audit context are not used.
bool RulesContentDataAccess::markRuleWithRemoved(int ruleId, int, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto status =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
        // In this file's statuses, 0 is the version in force, 1 one replaced by
        // CloudExportDataAccess::updateRule, and 2 a removed one.
        status->setInt32(0, 2);
        status->setInt32(1, nextRulesRevision(*connection, statements()));
        status->setInt32(2, ruleId);
        const bool changed = status->executeUpdate() == 1;
        // Only the removed rule's own family loses its exclusions, and only when no version of it is left
        // in force: the bindings of every other rule stay.
        auto family = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
        family->setInt32(0, ruleId);
        auto rows = family->executeQuery();
        if (rows && rows->next())
        {
            // The family id is copied out before the remaining rows are read, since reading on
            // leaves this row.
            const std::int32_t familyId = rows->getInt32(0);
            while (rows->next())
            {
            }
            auto unbind = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSIONS_FOR_RULE">()));
            // The family id fills two placeholders of the statement, and both must be bound.
            unbind->setInt32(0, familyId);
            unbind->setInt32(1, familyId);
            unbind->executeUpdate();
        }
        return changed;
    });
}

void RulesContentDataAccess::clearRuleFlagNew(int ruleId)
{
    // No revision is drawn, unlike in the methods that switch or replace rules, and a rule id that
    // matches no row is not reported.
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"CLEAR_RULE_FLAG_NEW">()));
        prepared->setInt32(0, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

void RulesContentDataAccess::enableReferencedRules(int ruleId)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"ENABLE_REFERENCED_RULES">()));
        // One revision is drawn for the whole statement, so all rows it changes share it. A rule
        // without references changes nothing and is no error.
        prepared->setInt32(0, nextRulesRevision(*connection, statements()));
        prepared->setInt32(1, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

std::int64_t RulesContentDataAccess::getNewOrUpdatedRulesCount()
{
    // The second argument is -1, a value that no real count can have.
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_RULES_COUNT">(), -1);
}

std::int64_t RulesContentDataAccess::getNewOrUpdatedExclusionsCount()
{
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_EXCLUSIONS_COUNT">(), -1);
}

// For rules the object id must be the family id, because updateRuleByGuid stores targets under the
// family. Passing the id of a later version, such as 57 in family 40, would miss them.
std::vector<int> RulesContentDataAccess::getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> groupIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
        prepared->setInt32(0, static_cast<std::int32_t>(type));
        prepared->setInt64(1, objectId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            groupIds.push_back(rows->getInt32(0));
        return groupIds;
    });
}

}  // namespace da

namespace rules_content_detail
{

// Reads the targets of all objects of one type with a single query and groups them by object. Rows
// (40, 3), (40, 5) and (41, 3) become {40: [3, 5], 41: [3]}. An object without targets has no
// entry, so callers must take a missing key as an empty list.
std::unordered_map<std::int32_t, std::vector<std::int32_t>>
readAllTargets(da::DataAccessArea& access, const dbc::ISqlStatementsHandler& statements, std::int32_t objectType)
{
    return access.retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements.getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_ALL_OBJECTS_OF_TYPE">()));
        prepared->setInt32(0, objectType);
        auto rows = prepared->executeQuery();
        // Each attempt starts from nothing, so a retried read does not list a target twice.
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> targets;
        // Both columns are read as 64-bit numbers and narrowed to the 32-bit ids used in the map.
        while (rows && rows->next())
            targets[static_cast<std::int32_t>(rows->getInt64(0))].push_back(
                static_cast<std::int32_t>(rows->getInt64(1)));
        return targets;
    });
}

}  // namespace rules_content_detail

namespace da
{

// The keys are the object ids the targets are stored under, which updateRuleByGuid fills with
// family ids, not version ids.
da::TargetsByRules RulesContentDataAccess::getTargetsForAllRules()
{
    return rules_content_detail::readAllTargets(*this, statements(), ruleObjectType());
}

// Uses the same reader as the rules; only the object type differs, which keeps a rule and an
// exclusion with equal ids apart.
da::TargetsByExclusions RulesContentDataAccess::getTargetsForAllExclusions()
{
    return rules_content_detail::readAllTargets(*this, statements(), exclusionObjectType());
}

// Loads one rule version with all its fields, read by position from twenty-one columns. A column
// added to the statement anywhere but at the end would shift the ones after it.
std::optional<da::Rule> ConsoleRulesDataAccess::getRule(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Rule> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_INFO">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        // The rule is built inside the optional and filled through the pointer, which avoids
        // copying a large record into it at the end.
        std::optional<da::Rule> found(std::in_place);
        da::Rule* rule = &*found;
        rule->id = rows->getInt32(0);
        rule->ruleFamilyId = rows->getInt32(1);
        rule->guid = readRuleGuid(*rows, 2);
        rule->name = rows->getString(3);
        rule->message = rows->getString(4);
        rule->category = rows->getString(5);
        rule->severityScore = rows->getInt32(6);
        const std::int32_t score = rule->severityScore;
        // Scores 1 to 39 give severity 1, 40 to 69 give 2 and 70 to 100 give 3; anything outside 1
        // to 100 gives 0. So 40 is already 2, and 101 falls back to 0. getRulesBasicInfo repeats
        // these bounds, and both must change together.
        rule->severity = score < 1 || score > 100 ? 0 : score < 40 ? 1 : score < 70 ? 2 : 3;
        rule->enabled = rows->getBool(7);
        rule->status = rows->getInt32(8);
        rule->valid = rows->getInt32(9) != 0;
        rule->timestamp = rows->getDateTime(10);
        rule->creatorUuid = readRuleGuid(*rows, 11);
        rule->osNameId = static_cast<machine_data::OsFamily>(rows->getInt32(12));
        rule->actions = rows->getInt32(13);
        // Null means that no users' actions were chosen, which is kept apart from a stored 0.
        if (rows->isNull(14))
            rule->usersActions.reset();
        else
            rule->usersActions = static_cast<std::int32_t>(rows->getInt64(14));
        rule->accessGroupId = rows->getInt32(15);
        rule->accessGroupName = rows->getString(16);
        rule->hitCount = rows->getInt64(17);
        rule->xml = rows->getString(18);
        // Flag 16 marks a silent rule.
        rule->flag16 = (rows->getInt32(19) & 16) != 0;
        rule->author = rows->getString(20);
        while (rows->next())
        {
        }
        return found;
    });
}

std::vector<std::string> ConsoleRulesDataAccess::getRulesNames()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        // Filled anew on every attempt: a retried read must not repeat the names of a failed one.
        std::vector<std::string> names;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULES_NAMES">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            names.push_back(rows->getString(0));
        return names;
    });
}

// Returns the id of the first rule with this name, or nothing. If several rows match, the order
// given by the statement decides which one is taken.
std::optional<std::int32_t> ConsoleRulesDataAccess::checkIfRuleExists(const std::string& name)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_ID_BY_NAME">()));
        prepared->setString(0, name);
        auto rows = prepared->executeQuery();
        std::optional<std::int32_t> ruleId;
        if (rows && rows->next())
            ruleId = rows->getInt32(0);
        while (rows && rows->next())
        {
        }
        return ruleId;
    });
}

// Maps a family id, which stays the same across versions, to the id of one version.
std::optional<std::int32_t> ConsoleRulesDataAccess::getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RECENT_RULE_ID_BY_FAMILY_ID">()));
        prepared->setInt32(0, ruleFamilyId);
        auto rows = prepared->executeQuery();
        // A row holding null counts as no rule too; an SQL aggregate over no rows gives such a
        // row.
        if (!rows || !rows->next() || rows->isNull(0))
            return std::nullopt;
        const std::int32_t ruleId = rows->getInt32(0);
        while (rows->next())
        {
        }
        return ruleId;
    });
}

std::int64_t ConsoleRulesDataAccess::getRuleUnresolvedDetectionsCount(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_UNRESOLVED_DETECTIONS_COUNT_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        // Without a row the count stays 0, so an unknown rule id cannot be told from a rule
        // without open detections.
        std::int64_t count = 0;
        if (rows && rows->next())
            count = rows->getInt64(0);
        while (rows && rows->next())
        {
        }
        return count;
    });
}

void ConsoleRulesDataAccess::setRuleAuthor(std::int32_t ruleId, const std::string& author)
{
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"SET_RULE_AUTHOR">()));
        // The text is converted before it is cut, because the limit counts UTF-16 units and not
        // the bytes of the incoming string.
        prepared->setWString(0, cutRuleText(utils::toWideReplacing(author), 256));
        prepared->setInt32(1, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

// Stores or clears the users' actions of one rule version and returns true only if exactly one row
// was updated. The change takes a new revision, as other changes to a rule do.
bool ConsoleRulesDataAccess::updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_USERS_ACTIONS">()));
        // An empty optional clears the column to null, which getRule reads back as no choice made.
        if (usersActions)
            prepared->setInt64(0, *usersActions);
        else
            prepared->setNull(0);
        prepared->setInt32(1, nextRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        return prepared->executeUpdate() == 1;
    });
}

// Fetches short descriptions of several rules with one query. An id without a row simply has no
// entry, so callers should match results by rule id and not by position.
std::vector<da::RuleSummaryInfo> ConsoleRulesDataAccess::getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds)
{
    // An empty list would leave the formatted statement without ids, so the method answers without
    // a query.
    if (ruleIds.empty())
        return {};
    // The comma goes before every number but the first: ids 7 and 12 become "7,12".
    std::string numbers;
    for (const std::int32_t id : ruleIds)
        numbers += (numbers.empty() ? "" : ",") + std::to_string(id);
    // Numbers only: the list is made of integers, never of request text.
    const dbc::SqlFragment list(numbers);
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleSummaryInfo> rules;
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_RULES_BASIC_INFO">(), list));
        while (rows && rows->next())
        {
            da::RuleSummaryInfo rule;
            rule.ruleId = rows->getInt32(0);
            rule.ruleFamilyId = rows->getInt32(1);
            rule.severityScore = rows->getInt32(2);
            const std::int32_t score = rule.severityScore;
            // Must keep the same bounds as getRule, or a rule would show different severities in
            // the list and in its details.
            rule.severity = score < 1 || score > 100 ? 0 : score < 40 ? 1 : score < 70 ? 2 : 3;
            rule.name = rows->getString(3);
            rule.author = rows->getString(4);
            rule.category = rows->getString(5);
            rule.status = rows->getInt32(6);
            rules.push_back(std::move(rule));
        }
        return rules;
    });
}

// Returns id and name pairs, or an empty list when the statement finds no referencing rule.
std::vector<da::RuleIdAndName> ConsoleRulesDataAccess::getLatestEnabledReferencingRules(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::RuleIdAndName> rules;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_LATEST_ENABLED_REFERENCING_RULES">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            rules.push_back(da::RuleIdAndName{rows->getInt32(0), rows->getString(1)});
        return rules;
    });
}

// Stores an edited rule as a new version and returns its id, or nothing if no row could be
// inserted. Within one transaction it inserts the new version, retires the old one and moves the
// tags over. Rule.id names the old version and rule.ruleFamilyId the family that goes on. Database
// errors are logged and passed to the caller; the audit context is not used.
std::optional<std::int32_t> CloudExportDataAccess::updateRule(const da::Rule& rule, std::string_view xml, bool valid,
                                                              audit_log::IAuditContext*)
{
    try
    {
        std::optional<std::int32_t> newRuleId;
        retrySqlTransaction([&](dbc::Connection* connection) {
            // An id set by an attempt whose transaction then failed must not be returned.
            newRuleId.reset();
            // Both numbers are drawn up front so that the retired version gets the lower one:
            // after 20 they are 21 for the old version and 22 for the new.
            const std::int32_t retiredRevision = nextRulesRevision(*connection, statements());
            const std::int32_t newRevision = nextRulesRevision(*connection, statements());
            // The new version is inserted first, from the old row: a missing old version then leaves
            // nothing changed, and the values no caller sets (users' actions, build, access group and the
            // other flag bits) carry over instead of being lost.
            auto insert =
                connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE">()));
            // A body that is not valid is stored disabled, whatever the caller asked for.
            insert->setBool(0, valid && rule.enabled);
            insert->setString(1, rule.name);
            insert->setString(2, rule.message);
            insert->setInt32(3, rule.severityScore);
            insert->setString(4, rule.category);
            insert->setString(5, xml);
            insert->setInt32(6, static_cast<std::int32_t>(rule.osNameId));
            insert->setInt32(7, valid ? 1 : 0);
            insert->setInt32(8, rule.ruleFamilyId);
            bindRuleGuid(*insert, 9, rule.creatorUuid);
            bindRuleGuid(*insert, 10, rule.guid);
            insert->setInt32(11, rule.actions);
            // Only bit 16 comes from the caller; it is passed alone because da::Rule does not hold
            // the remaining bits.
            insert->setInt32(12, rule.flag16 ? 16 : 0);
            insert->setInt32(13, newRevision);
            // Names the old row from which the statement takes the values not bound here.
            insert->setInt32(14, rule.id);
            std::uint32_t id = 0;
            // No inserted row means the old version was not found; leaving before the next
            // statements keeps the rest of the rule's data as it was.
            if (insert->executeUpdate() != 1 || !connection->lastInsertId32(id))
                return false;

            auto retire = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
            // Status 1 takes the old version out of force. Doing this after the insert means that
            // there is a successor by then.
            retire->setInt32(0, 1);
            retire->setInt32(1, retiredRevision);
            retire->setInt32(2, rule.id);
            retire->executeUpdate();

            // The copy has to come before the removal below, since the old version is the only
            // source of the tags.
            auto copyTags = connection->prepareStatement(
                statements().formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), kContentRuleType));
            copyTags->setInt64(0, id);
            copyTags->setInt32(1, 0);
            copyTags->setInt64(2, rule.id);
            copyTags->executeUpdate();
            // Taking the tags off the old version turns the copy into a move, so a tag is left on
            // the new version only.
            auto removeTags =
                connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"REMOVE_TAGS_FROM_OBJECT">()));
            removeTags->setInt32(0, 0);
            removeTags->setInt64(1, rule.id);
            removeTags->setInt32(2, kContentRuleType);
            removeTags->executeUpdate();
            // Set as the last step, so an attempt that stops earlier leaves the result empty.
            newRuleId = static_cast<std::int32_t>(id);
            return true;
        });
        return newRuleId;
    }
    catch (const dbc::SQLException& e)
    {
        // Logged with the rule id, which the exception itself need not contain, then thrown again
        // so that the caller does not take the failure for a missing rule.
        reporting().error("Cannot store a new version of rule {}: {}", rule.id, e.what());
        throw;
    }
}

// Reads stored rules into the record type shared with exclusions, so that a caller can handle both
// kinds alike and tell them apart by kind.
std::vector<da::StoredRuleToConvert> CloudExportDataAccess::getRulesToConvert()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::StoredRuleToConvert> rules;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_RULES_TO_CONVERT">()));
        while (rows && rows->next())
        {
            da::StoredRuleToConvert rule;
            rule.kind = ah::DatabaseObjectType::Rule;
            rule.id = rows->getInt32(0);
            // The owner of the targets is a column of its own, because a rule's targets are not
            // stored under the id of its version.
            rule.targetsOwnerId = rows->getInt32(1);
            rule.load = rows->getBool(2);
            // Tests one bit of the flags and ignores the others: 0x81 sets the field, 0x01 does
            // not.
            rule.flagged = (rows->getInt32(3) & 0x80) != 0;
            rule.definition = rows->getString(4);
            rule.creatorUuid = readRuleGuid(*rows, 5);
            rules.push_back(std::move(rule));
        }
        return rules;
    });
}

// Fills the same record as getRulesToConvert from only three columns; the fields without a column
// are set to fixed values or left at their defaults.
std::vector<da::StoredRuleToConvert> CloudExportDataAccess::getExclusionsToConvert()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<da::StoredRuleToConvert> exclusions;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_TO_CONVERT">()));
        while (rows && rows->next())
        {
            da::StoredRuleToConvert exclusion;
            exclusion.kind = ah::DatabaseObjectType::Exclusion;
            exclusion.id = rows->getInt32(0);
            // An exclusion owns its targets directly, so its own id takes the place that a
            // separate column has for rules.
            exclusion.targetsOwnerId = exclusion.id;
            // The statement delivers no load column, so each exclusion it returns is marked for
            // loading.
            exclusion.load = true;
            exclusion.definition = rows->getString(1);
            exclusion.creatorUuid = readRuleGuid(*rows, 2);
            exclusions.push_back(std::move(exclusion));
        }
        return exclusions;
    });
}

}  // namespace da
