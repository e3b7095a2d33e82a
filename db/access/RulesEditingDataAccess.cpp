// Rules stored by their guid, their installation state, tags and object targets.
#include "db/access/RulesEditingDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SQLException.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/ITranslationResources.h"
#include "db/access/Rule.h"
#include "db/access/RulesRevision.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/access/TagsStore.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "db/statements/SqlTransaction.h"

namespace da
{

namespace
{

constexpr std::int32_t kContentRuleType = static_cast<std::int32_t>(ah::DatabaseObjectType::Rule);

da::RuleStatusAndFlags readRuleStatusRow(dbc::ResultSet& rows)
{
    da::RuleStatusAndFlags status;
    status.ruleId = rows.getInt32(0);
    status.guid = da::readUuidOrNil(rows, 1);
    status.status = rows.getInt32(2);
    status.flags = rows.getInt32(3);
    status.actions = rows.getInt32(4);
    status.severityScore = rows.getInt32(5);
    status.severity = da::severityClassOfScore(status.severityScore);
    status.enabled = rows.getBool(6);
    return status;
}

}  // namespace

std::vector<da::RuleStatusAndFlags> RulesEditingDataAccess::getInternalRulesStatus()
{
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

std::vector<da::RuleStatusAndFlags> RulesEditingDataAccess::getActiveRulesStatus()
{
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

std::optional<da::RuleStatusAndFlags> RulesEditingDataAccess::getRuleStatus(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::RuleStatusAndFlags> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_STATUS">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return readRuleStatusRow(*rows);
    });
}

std::optional<sql_common::RuleIds> RulesEditingDataAccess::findRuleIdWhereGuid(IReporting& sink,
                                                                               const boost::uuids::uuid& guid)
{
    auto result = retrySqlValue([&](dbc::Connection* connection) -> std::optional<sql_common::RuleIds> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_WHERE_GUID">()));
        da::bindUuidOrNull(*prepared, 0, guid);
        auto rows = prepared->executeQuery();
        if (rows && rows->next())
            return sql_common::RuleIds{rows->getInt32(0), rows->isNull(1) ? 0 : rows->getInt32(1)};
        return std::nullopt;
    });
    if (!result)
        sink.error("Error getting IDs for rule (guid: {})", boost::uuids::to_string(guid));
    return result;
}

std::optional<std::string> RulesEditingDataAccess::getRuleBody(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::string> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_BODY_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getString(0);
    });
}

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
        bool isNew = false;
        // The stored version is kept: its body is the one given.
        bool kept = false;
        // The access group is the stored group of the rule's access-group UUID, when there is one.
        auto accessGroupId = [&]() -> std::optional<std::int32_t> {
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
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_RULE_WITH_GUID">()));
            prepared->setBool(0, enabled);
            prepared->setWString(1, da::cutUtf16(rule.name, 256));
            prepared->setWString(2, da::cutUtf16(rule.message, 1024));
            prepared->setInt32(3, rule.severityScore);
            prepared->setWString(4, da::cutUtf16(rule.category, 255));
            prepared->setString(5, xml);
            prepared->setInt32(6, valid ? 1 : 0);
            da::bindUuidOrNull(*prepared, 7, rule.guid);
            if (familyId)
                prepared->setInt32(8, *familyId);
            else
                prepared->setNull(8);
            prepared->setInt32(9, rule.os);
            da::bindUuidOrNull(*prepared, 10, creator);
            prepared->setInt32(11, static_cast<std::int32_t>(rule.actions));
            prepared->setInt32(12, static_cast<std::int32_t>(flags.bits));
            if (usersActions)
                prepared->setInt64(13, *usersActions);
            else
                prepared->setNull(13);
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
            if (prepared->executeUpdate() != 1 || !connection->lastInsertId32(id))
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            if (familyId)
                return static_cast<std::int32_t>(id);
            auto family = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_FAMILY_ID">()));
            family->setInt32(0, static_cast<std::int32_t>(id));
            if (family->executeUpdate() != 1)
                throw utils::DomainError(utils::ErrorCode::Internal, "Cannot get new ruleid");
            return static_cast<std::int32_t>(id);
        };
        {
            auto newest = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_NEWEST_RULE_WITH_GUID">()));
            da::bindUuidOrNull(*newest, 0, rule.guid);
            auto rows = newest->executeQuery();
            if (!rows || !rows->next())
            {
                isNew = true;
                const std::int32_t id = insert(valid, std::nullopt, rule.creatorUuid, std::nullopt);
                *ruleId = *ruleFamilyId = id;
            }
            else
            {
                const std::int32_t previousId = rows->getInt32(0);
                const std::int32_t familyId = rows->isNull(1) ? previousId : rows->getInt32(1);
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
                if (storedXml == xml)
                {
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
                    auto deactivate = connection->prepareCachedStatement(
                        statements().getStatement(dbc::sqlStatement<"DEACTIVATE_OLD_RULE">()));
                    deactivate->setInt32(0, nextRulesRevision(*connection, statements()));
                    deactivate->setInt32(1, previousId);
                    deactivate->executeUpdate();
                    // Users' actions chosen for a rule that now names no malicious target would act on nothing.
                    if (usersActions && rule.maliciousTarget == 3)
                        usersActions.reset();
                    const std::int32_t id = insert(valid && storedEnabled, familyId, creator, usersActions);
                    auto copyTags = connection->prepareStatement(
                        statements().formatStatement(dbc::sqlStatement<"COPY_TAGS_TO_NEW_RULE">(), kContentRuleType));
                    copyTags->setInt64(0, id);
                    copyTags->setInt32(1, 0);
                    copyTags->setInt64(2, previousId);
                    copyTags->executeUpdate();
                    *ruleId = id;
                }
            }
            if (!kept)
            {
                auto mitre = connection->prepareCachedStatement(
                    statements().getStatement(dbc::sqlStatement<"INSERT_MITRE_ID_WITH_RULE_ID">()));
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
                        refs->setInt32(0, *ruleId);
                        da::bindUuidOrNull(*refs, 1, referenced);
                        refs->executeUpdate();
                    }
                }
            }
        }
        if (!isNew && !replaceTargets)
            return true;
        // The family's targets are replaced whether the body changed or not: a file imported again with other
        // targets moves the rule.
        std::vector<int> wanted(targets.begin(), targets.end());
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        if (kept)
        {
            // The same body with the same targets changes nothing the agents must fetch again.
            std::vector<int> stored;
            auto read = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"GET_TARGETS_FOR_OBJECT">()));
            read->setInt32(0, kContentRuleType);
            read->setInt64(1, *ruleFamilyId);
            auto rows = read->executeQuery();
            while (rows && rows->next())
                stored.push_back(rows->getInt32(0));
            std::sort(stored.begin(), stored.end());
            stored.erase(std::unique(stored.begin(), stored.end()), stored.end());
            if (stored == wanted)
                return true;
        }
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

bool RulesEditingDataAccess::markRuleWithEnabled(int ruleId, bool enabled, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_ENABLED">()));
        prepared->setBool(0, enabled);
        prepared->setInt32(1, nextRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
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

bool RulesEditingDataAccess::markRuleWithRemoved(int ruleId, int, audit_log::IAuditContext*)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto status =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_STATUS">()));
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
            const std::int32_t familyId = rows->getInt32(0);
            while (rows->next())
            {
            }
            auto unbind = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DELETE_EXCLUSIONS_FOR_RULE">()));
            unbind->setInt32(0, familyId);
            unbind->setInt32(1, familyId);
            unbind->executeUpdate();
        }
        return changed;
    });
}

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

std::int64_t RulesEditingDataAccess::getNewOrUpdatedRulesCount()
{
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_RULES_COUNT">(), -1);
}

std::int64_t RulesEditingDataAccess::getNewOrUpdatedExclusionsCount()
{
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_EXCLUSIONS_COUNT">(), -1);
}

std::vector<int> RulesEditingDataAccess::getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId)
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
        while (rows && rows->next())
            targets[static_cast<std::int32_t>(rows->getInt64(0))].push_back(
                static_cast<std::int32_t>(rows->getInt64(1)));
        return targets;
    });
}

}  // namespace rules_content_detail

namespace da
{

da::TargetsByRules RulesEditingDataAccess::getTargetsForAllRules()
{
    return rules_content_detail::readAllTargets(*this, statements(), ruleObjectType());
}

da::TargetsByExclusions RulesEditingDataAccess::getTargetsForAllExclusions()
{
    return rules_content_detail::readAllTargets(*this, statements(), exclusionObjectType());
}

}  // namespace da

// Exclusions of the built-in content: states, duplicates, rule families, creation, reading and updates.
namespace da
{

namespace
{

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

// Binds the exclusion to its rule families, replacing the bindings it had.
void bindExclusionRuleFamilies(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                               std::int32_t exclusionId, const std::vector<std::int32_t>& families)
{
    auto clear = connection.prepareCachedStatement(
        statements.getStatement(dbc::sqlStatement<"DELETE_BINDING_FROM_EXCLUSIONS_TO_RULE">()));
    clear->setInt32(0, exclusionId);
    clear->executeUpdate();
    if (families.empty())
        return;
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

std::vector<RulesEditingDataAccess::ExclusionState> RulesEditingDataAccess::getInternalExclusionsStates()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<ExclusionState> states;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_INTERNAL_EXCLUSIONS_STATES">()));
        while (rows && rows->next())
            states.push_back({rows->getInt32(0), da::readUuidOrNil(*rows, 1), rows->getInt32(2)});
        return states;
    });
}

std::vector<int> RulesEditingDataAccess::getDuplicatedInternalExclusions()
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

bool RulesEditingDataAccess::deleteExclusions(const std::vector<int>& ids, const da::AuditActor* actor)
{
    if (ids.empty())
        return true;
    // The ids are our own integers, never text from outside.
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"MARK_EXCLUSIONS_WITH_STATE">(), dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ", "))));
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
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

std::vector<int> RulesEditingDataAccess::getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> familyIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILIES_BY_GUID">()));
        for (const auto& guid : ruleGuids)
        {
            da::bindUuidOrNull(*prepared, 0, guid);
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                const std::int32_t family = rows->getInt32(0);
                if (std::find(familyIds.begin(), familyIds.end(), family) == familyIds.end())
                    familyIds.push_back(family);
            }
        }
        return familyIds;
    });
}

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

std::optional<da::StoredExclusion> RulesEditingDataAccess::getExclusion(int exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::StoredExclusion> {
        auto info =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_INFO">()));
        info->setInt32(0, exclusionId);
        auto rows = info->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::StoredExclusion stored;
        da::Exclusion& read = stored.exclusion;
        read.id = rows->getInt32(0);
        read.guid = da::readUuidOrNil(*rows, 1);
        read.definition.name = rows->getString(2);
        read.definition.comment = rows->isNull(3) ? std::string() : rows->getString(3);
        read.creatorUuid = da::readUuidOrNil(*rows, 4);
        read.editorUuid = da::readUuidOrNil(*rows, 5);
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
        while (rules && rules->next())
        {
            da::ExclusionRuleSummary rule;
            rule.ruleId = rules->getInt32(0);
            rule.guid = da::readUuidOrNil(*rules, 1);
            rule.ruleFamilyId = rules->getInt32(2);
            rule.severityScore = rules->getInt32(3);
            rule.severity = da::severityClassOfScore(rule.severityScore);
            rule.name = rules->getString(4);
            rule.category = rules->getString(5);
            read.ruleFamilyIds.push_back(rule.ruleFamilyId);
            read.rulesSummary.push_back(std::move(rule));
        }
        return stored;
    });
}

bool RulesEditingDataAccess::updateExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                             const std::vector<int>& targets, bool updateTargets,
                                             const da::AuditActor* actor)
{
    const std::optional<da::StoredExclusion> found = getExclusion(exclusion.id);
    if (!found)
        return false;
    const da::Exclusion& stored = found->exclusion;
    const std::string& storedXml = found->xml;
    const bool rowChanged = stored.definition.name != exclusion.definition.name || storedXml != xml ||
                            stored.enabled != exclusion.enabled ||
                            stored.definition.comment != exclusion.definition.comment ||
                            stored.definition.isAdvanced != exclusion.definition.isAdvanced ||
                            stored.editorUuid != exclusion.editorUuid || stored.valueB != exclusion.valueB;
    const std::set<std::int32_t> before(stored.ruleFamilyIds.begin(), stored.ruleFamilyIds.end());
    const std::set<std::int32_t> after(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end());
    std::vector<std::int32_t> removed;
    std::vector<std::int32_t> added;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));

    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            records->clear();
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
                if (!rowChanged)
                    bumpExclusionVersion(*connection, statements(), exclusion.id);
            }
            if (updateTargets)
            {
                std::vector<std::int32_t> current = readExclusionTargets(*connection, statements(), exclusion.id);
                std::vector<std::int32_t> wanted(targets.begin(), targets.end());
                std::sort(current.begin(), current.end());
                std::sort(wanted.begin(), wanted.end());
                wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
                if (current != wanted)
                {
                    replaceExclusionTargets(*connection, statements(), exclusion.id, wanted);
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

// Tags: stored once by name and bound to any number of objects, with one action-history record per binding
// that a user's change makes or ends.
namespace da::tags_detail
{

// The id of the tag of that name, created when it does not exist yet; -1 when it still cannot be read.
std::int32_t tagIdForName(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                          const std::string& name)
{
    auto find = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"GET_TAG_ID">()));
    find->setString(0, name);
    auto rows = find->executeQuery();
    if (rows && rows->next())
        return rows->getInt32(0);
    auto insert = connection.prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"INSERT_TAG">()));
    insert->setString(0, name);
    insert->executeUpdate();
    rows = find->executeQuery();
    return rows && rows->next() ? rows->getInt32(0) : -1;
}

ah::ActionHistoryRecord bindingRecord(std::int64_t objectId, std::int32_t tagId, ah::DatabaseObjectType type,
                                      ah::ActionHistoryOperation operation, const AuditActor& actor)
{
    return ah::ActionHistoryRecord(objectId, tagId, static_cast<std::int32_t>(type),
                                   static_cast<std::int32_t>(operation), 0, actor.user, std::nullopt);
}

}  // namespace da::tags_detail

namespace da
{

bool RulesEditingDataAccess::attachTagsToObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                                ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    bool recorded = false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto attach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"ATTACH_TAG_TO_OBJECT">()));
            for (const auto& name : tags)
            {
                const std::int32_t tagId = da::tags_detail::tagIdForName(*connection, statements(), name);
                if (tagId == -1)
                    return false;
                attach->setInt32(0, tagId);
                attach->setInt64(1, objectId);
                attach->setInt32(2, static_cast<std::int32_t>(type));
                // A binding that exists already changes no row and is not recorded again.
                if (attach->executeUpdate() > 0 && actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(objectId, tagId, type,
                                                                      ah::ActionHistoryOperation::TagAttached, *actor));
                    recorded = true;
                }
            }
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
}

bool RulesEditingDataAccess::detachTagsFromObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                                  ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    if (tags.empty())
        return true;
    // The console may name a built-in tag by the name it shows, which is the localized one.
    const da::TagDataById bound = getTagDataForObject(objectId, type);
    std::vector<std::int32_t> tagIds;
    for (const auto& name : tags)
    {
        const auto match = std::find_if(bound.begin(), bound.end(), [&name](const auto& entry) {
            return entry.second.name == name || entry.second.localizedName == name;
        });
        if (match != bound.end())
            tagIds.push_back(match->first);
    }
    if (tagIds.empty())
        return true;

    bool recorded = false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto detach = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"DETACH_TAG_FROM_OBJECT">()));
            for (const std::int32_t tagId : tagIds)
            {
                detach->setInt32(0, tagId);
                detach->setInt64(1, objectId);
                detach->setInt32(2, static_cast<std::int32_t>(type));
                if (detach->executeUpdate() > 0 && actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(objectId, tagId, type,
                                                                      ah::ActionHistoryOperation::TagDetached, *actor));
                    recorded = true;
                }
            }
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
}

bool RulesEditingDataAccess::setTagsForObject(const std::vector<std::string>& tags, std::int64_t objectId,
                                              ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    const std::vector<std::string> current = getTagsForObject(objectId, type);
    std::vector<std::string> missing;
    for (const auto& name : tags)
        if (std::find(current.begin(), current.end(), name) == current.end() &&
            std::find(missing.begin(), missing.end(), name) == missing.end())
            missing.push_back(name);
    std::vector<std::string> obsolete;
    for (const auto& name : current)
        if (std::find(tags.begin(), tags.end(), name) == tags.end())
            obsolete.push_back(name);
    if (!missing.empty() && !attachTagsToObject(missing, objectId, type, actor))
        return false;
    return obsolete.empty() || detachTagsFromObject(obsolete, objectId, type, actor);
}

std::vector<std::string> RulesEditingDataAccess::getTagsForObject(std::int64_t objectId, ah::DatabaseObjectType type)
{
    std::vector<std::string> tags;
    for (const auto& [id, tag] : getTagDataForObject(objectId, type))
        tags.push_back(tag.name);
    std::sort(tags.begin(), tags.end());
    return tags;
}

da::TagDataById RulesEditingDataAccess::getTagDataForObject(std::int64_t objectId, ah::DatabaseObjectType type)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        da::TagDataById tags;
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_TAGS_FOR_OBJECT">()));
        prepared->setInt32(0, languageId());
        prepared->setInt32(1, static_cast<std::int32_t>(type));
        prepared->setInt64(2, objectId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::TagData tag{rows->getString(1), std::nullopt};
            if (!rows->isNull(2))
                tag.localizedName = rows->getString(2);
            tags.emplace(rows->getInt32(0), std::move(tag));
        }
        return tags;
    });
}

std::vector<da::GenericObjectReference> RulesEditingDataAccess::getObjectsBoundToTag(std::int32_t tagId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_OBJECTS_BOUND_TO_TAG">()));
        prepared->setInt32(0, tagId);
        auto rows = prepared->executeQuery();
        // A retried read starts again from nothing.
        std::vector<da::GenericObjectReference> objects;
        while (rows && rows->next())
            objects.push_back({rows->getInt64(0), static_cast<ah::DatabaseObjectType>(rows->getInt32(1))});
        return objects;
    });
}

std::optional<da::RemovedTag> RulesEditingDataAccess::removeTag(std::int32_t tagId, const da::AuditActor* actor)
{
    bool recorded = false;
    da::RemovedTag removed;
    const bool stored = retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto bound = connection->prepareStatement(
                statements().getStatement(dbc::sqlStatement<"GET_OBJECTS_BOUND_TO_TAG">()));
            bound->setInt32(0, tagId);
            auto rows = bound->executeQuery();
            removed.executablesBound = false;
            while (rows && rows->next())
            {
                const auto type = static_cast<ah::DatabaseObjectType>(rows->getInt32(1));
                if (type == ah::DatabaseObjectType::Executable)
                    removed.executablesBound = true;
                if (actor)
                {
                    records->push_back(da::tags_detail::bindingRecord(rows->getInt64(0), tagId, type,
                                                                      ah::ActionHistoryOperation::TagDetached, *actor));
                    recorded = true;
                }
            }
            auto remove =
                connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"MARK_TAG_AS_REMOVED">()));
            remove->setInt32(0, tagId);
            remove->executeUpdate();
            return true;
        },
        da::markWrittenWhenRecorded(actor, recorded));
    if (!stored)
        return std::nullopt;
    return removed;
}

std::vector<da::TagObjectCount> RulesEditingDataAccess::getTagObjectCount(std::int32_t tagId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_TAG_OBJECT_COUNT">()));
        prepared->setInt32(0, tagId);
        auto rows = prepared->executeQuery();
        std::vector<da::TagObjectCount> counts;
        while (rows && rows->next())
            counts.push_back({static_cast<ah::DatabaseObjectType>(rows->getInt32(0)), rows->getInt64(1)});
        return counts;
    });
}

}  // namespace da

// Translated texts: rule texts, tag names, MITRE technique names and translation resources.
namespace da
{

namespace
{

constexpr std::size_t kContentRowsPerStatement = 1000;
constexpr std::string_view kTranslationStagingTable = "translation_resources_new";
// The languages that have texts: EN_US, JA_JP, UK_UA and ZH_CN.
constexpr std::int64_t kTranslatedLanguageCount = 4;

// Writes rows as multi-row value lists, at most kContentRowsPerStatement per statement; nothing for no rows.
template <typename Row, typename Render>
void writeContentValues(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                        ESqlStatement statement, const std::vector<Row>& rows, Render render)
{
    if (rows.empty())
        return;
    auto plain = connection.createStatement();
    std::string values;
    std::size_t inChunk = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (inChunk > 0)
            values += ',';
        values += '(';
        values += render(rows[i]);
        values += ')';
        if (++inChunk == kContentRowsPerStatement || i + 1 == rows.size())
        {
            plain->executeUpdate(statements.formatStatement(statement, dbc::SqlFragment(values)));
            values.clear();
            inChunk = 0;
        }
    }
}

std::string contentGuidLiteral(const boost::uuids::uuid& guid)
{
    std::string text = "0x";
    for (std::uint8_t byte : guid)
        text += fmt::format("{:02X}", byte);
    return text;
}

}  // namespace

void RulesEditingDataAccess::updateRuleLocalizationBatch(const std::vector<da::RuleLocalization>& localizations)
{
    retrySqlCall([&](dbc::Connection* connection) {
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_VALUES_INTO_RULE_LOCALIZATION">(),
                           localizations, [&](const da::RuleLocalization& row) {
                               return fmt::format("{},{},{},{}", contentGuidLiteral(row.ruleGuid), row.part,
                                                  row.languageIndex,
                                                  connection->quoteString(utils::toUtf8(row.text), '\''));
                           });
        return true;
    });
}

void RulesEditingDataAccess::updateTagsLocalization(const std::vector<da::RuleTagSingleLocalization>& localizations)
{
    retrySqlCall([&](dbc::Connection* connection) {
        std::unordered_map<std::u16string, std::int32_t> tagIds;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_ALL_TAGS_INFO">()));
        while (rows && rows->next())
            tagIds.emplace(utils::toWide(rows->getString(1)), rows->getInt32(0));
        if (tagIds.empty())
        {
            reporting().debug("No tags to update translations for");
            return true;
        }
        std::vector<std::pair<std::int32_t, const da::RuleTagSingleLocalization*>> known;
        for (const auto& localization : localizations)
        {
            auto tag = tagIds.find(localization.tagName);
            if (tag != tagIds.end())
                known.emplace_back(tag->second, &localization);
        }
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_UPDATE_RULE_TAGS_LOCALIZATION">(),
                           known, [&](const std::pair<std::int32_t, const da::RuleTagSingleLocalization*>& row) {
                               return fmt::format("{},{},{}", row.first, row.second->languageIndex,
                                                  connection->quoteString(utils::toUtf8(row.second->text), '\''));
                           });
        return true;
    });
}

void RulesEditingDataAccess::updateMitreTechniques(const std::vector<da::MitreField>& techniques)
{
    retrySqlCall([&](dbc::Connection* connection) {
        writeContentValues(*connection, statements(), dbc::sqlStatement<"INSERT_VALUES_INTO_MITRE_TECHNIQUES">(),
                           techniques, [&](const da::MitreField& row) {
                               return fmt::format("{},{}", connection->quoteString(row.id, '\''),
                                                  connection->quoteString(row.name, '\''));
                           });
        return true;
    });
}

std::vector<std::int64_t> RulesEditingDataAccess::getPresentTranslationResources()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int64_t> ids;
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(dbc::sqlStatement<"GET_PRESENT_TRANSLATION_RESOURCES">()));
        if (rows)
            if (auto count = rows->rowCount())
                ids.reserve(*count);
        while (rows && rows->next())
            ids.push_back(rows->getInt64(0));
        return ids;
    });
}

bool RulesEditingDataAccess::wasNewLanguageAdded()
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_LANGUAGES_COUNT">()));
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        const bool fewer = rows->getInt64(0) < kTranslatedLanguageCount;
        while (rows->next())
        {
        }
        return fewer;
    });
}

void RulesEditingDataAccess::updateTranslations(const std::vector<da::TranslationResource>& resources)
{
    static const std::string kTables[] = {"translation_resources"};
    retrySqlCallRecreatingTables(
        [&](dbc::Connection* connection) {
            auto plain = connection->createStatement();
            plain->execute(statements().formatStatement(dbc::sqlStatement<"RECREATE_TRANSLATION_RESOURCE_TABLE">(),
                                                        dbc::SqlIdentifier(kTranslationStagingTable)));
            std::string values;
            std::size_t inChunk = 0;
            // The staging table takes the rows in chunks; the stored table changes in one transaction.
            for (std::size_t i = 0; i < resources.size(); ++i)
            {
                const auto& row = resources[i];
                if (inChunk > 0)
                    values += ',';
                values +=
                    fmt::format("({},{},{})", row.resourceId, row.language, connection->quoteString(row.text, '\''));
                if (++inChunk == kContentRowsPerStatement || i + 1 == resources.size())
                {
                    plain->executeUpdate(statements().formatStatement(dbc::sqlStatement<"INSERT_VALUES">(),
                                                                      dbc::SqlIdentifier(kTranslationStagingTable),
                                                                      dbc::SqlFragment(values)));
                    values.clear();
                    inChunk = 0;
                }
            }
            dbc::SqlTransaction transaction(statements(), *connection, reporting());
            plain->execute(statements().formatStatement(dbc::sqlStatement<"UPDATE_TRANSLATIONS">(),
                                                        dbc::SqlIdentifier(kTranslationStagingTable)));
            transaction.commit();
            return true;
        },
        kTables, 1);
}

void RulesEditingDataAccess::ensureTranslatorResource(std::int64_t resourceId)
{
    if (!translationResources())
        return;
    translationResources()->ensureResource(
        resourceId, [this, resourceId](const std::vector<da::TranslationResource>& rows) {
            auto connection = getConnection();
            auto prepared = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_TRANSLATION_RESOURCE">()));
            for (const auto& row : rows)
            {
                prepared->setInt64(0, resourceId);
                prepared->setInt32(1, row.language);
                prepared->setString(2, row.text);
                prepared->executeUpdate();
            }
        });
}

}  // namespace da

// The access group of the objects that have one: read for every such type, changed for those the console
// moves between groups.
namespace da::access_groups_detail
{

std::optional<ESqlStatement> readStatement(ah::DatabaseObjectType type)
{
    switch (type)
    {
    case ah::DatabaseObjectType::Alarm:
        return dbc::sqlStatement<"GET_ALARM_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Computer:
        return dbc::sqlStatement<"GET_COMPUTER_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Process:
        return dbc::sqlStatement<"GET_PROCESS_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Rule:
        return dbc::sqlStatement<"GET_RULE_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Exclusion:
        return dbc::sqlStatement<"GET_EXCLUSION_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Task:
        return dbc::sqlStatement<"GET_BACKGROUND_TASK_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Incident:
        return dbc::sqlStatement<"GET_INCIDENT_ACCESS_GROUP">();
    default:
        return std::nullopt;
    }
}

std::optional<ESqlStatement> changeStatement(ah::DatabaseObjectType type)
{
    switch (type)
    {
    case ah::DatabaseObjectType::Rule:
        return dbc::sqlStatement<"UPDATE_RULE_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Exclusion:
        return dbc::sqlStatement<"UPDATE_EXCLUSIONS_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Task:
        return dbc::sqlStatement<"UPDATE_BACKGROUND_TASK_ACCESS_GROUP">();
    case ah::DatabaseObjectType::Incident:
        return dbc::sqlStatement<"UPDATE_INCIDENT_ACCESS_GROUP">();
    default:
        return std::nullopt;
    }
}

}  // namespace da::access_groups_detail

namespace da
{

std::optional<int> RulesEditingDataAccess::getObjectAccessGroup(std::int64_t objectId, ah::DatabaseObjectType type)
{
    const std::optional<ESqlStatement> statement = da::access_groups_detail::readStatement(type);
    // A request naming a type without access groups asks for what does not exist.
    if (!statement)
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "Objects of this type have no access group");
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<int> {
        auto prepared = connection->prepareStatement(statements().getStatement(*statement));
        prepared->setInt64(0, objectId);
        dbc::ResultSetPtr rows = prepared->executeQuery();
        if (!rows->next() || rows->isNull(0))
            return std::nullopt;
        const int group = rows->getInt32(0);
        while (rows->next())
        {
        }
        return group;
    });
}

bool RulesEditingDataAccess::updateObjectAccessGroup(std::int64_t objectId, int accessGroup,
                                                     ah::DatabaseObjectType type, const da::AuditActor* actor)
{
    const std::optional<ESqlStatement> statement = da::access_groups_detail::changeStatement(type);
    if (!statement || statements().getStatement(*statement).text.empty())
        return false;
    return retrySqlCallWithAudit(
        [&](dbc::Connection* connection, std::vector<ah::ActionHistoryRecord>* records) {
            auto prepared = connection->prepareStatement(statements().getStatement(*statement));
            prepared->setInt32(0, accessGroup);
            prepared->setInt64(1, objectId);
            prepared->executeUpdate();
            if (actor)
                records->emplace_back(objectId, -1, static_cast<std::int32_t>(type),
                                      static_cast<std::int32_t>(ah::ActionHistoryOperation::AccessGroupModified), 0,
                                      actor->user, std::nullopt);
            return true;
        },
        da::markWrittenOf(actor));
}

}  // namespace da

// What the rule engine reads when it is filled from the database.
namespace da
{

std::optional<da::RuleInfoForRulesEngine> RulesEditingDataAccess::getRuleInfoForRulesEngine(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::RuleInfoForRulesEngine> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_INFO_FOR_RULES_ENGINE_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::RuleInfoForRulesEngine read;
        read.familyId = rows->getInt32(0);
        read.body = rows->getString(1);
        if (!rows->isNull(2))
            read.actionsOverride = static_cast<std::uint32_t>(rows->getInt64(2));
        while (rows->next())
        {
        }
        return read;
    });
}

std::vector<int> RulesEditingDataAccess::getExclusionsIdsForRule(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSIONS_FOR_RULE">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        std::vector<int> read;
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        return read;
    });
}

std::optional<da::RuleDiagnosticTask> RulesEditingDataAccess::getDiagnosticTaskByRule(int ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::RuleDiagnosticTask> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_DIAGNOSTIC_TASK_BY_RULE">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::RuleDiagnosticTask read;
        read.taskId = rows->getInt32(0);
        if (!rows->isNull(1))
        {
            boost::uuids::uuid uuid{};
            rows->getBytes(1, uuid.data, uuid.size());
            read.analysisUuid = uuid;
        }
        read.isActive = rows->getBool(2);
        while (rows->next())
        {
        }
        return read;
    });
}

std::unordered_set<int> RulesEditingDataAccess::getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds)
{
    // No family names no rule, and "IN ()" is no statement.
    if (ruleFamilyIds.empty())
        return {};
    // The ids are integers, never text from outside.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"GET_ALL_RULE_IDS_BY_FAMILY_IDS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(ruleFamilyIds, ","))));
    return retrySqlValue([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(request);
        std::unordered_set<int> read;
        while (rows && rows->next())
            read.insert(rows->getInt32(0));
        return read;
    });
}

}  // namespace da

namespace da
{

std::vector<std::pair<da::Exclusion, std::string>> RulesEditingDataAccess::getExclusionsForRule(int ruleFamilyId,
                                                                                                bool onlyEnabled)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::pair<da::Exclusion, std::string>> exclusions;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_BY_RULE_FAMILY_ID">()));
        prepared->setInt32(0, ruleFamilyId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::Exclusion read;
            read.id = rows->getInt32(0);
            read.definition.name = rows->getString(1);
            read.definition.comment = rows->isNull(2) ? std::string() : rows->getString(2);
            read.creatorUuid = da::readUuidOrNil(*rows, 3);
            read.editorUuid = da::readUuidOrNil(*rows, 4);
            read.timestamp = rows->getDateTime(5);
            read.enabled = rows->getBool(6);
            read.state = rows->getInt32(7);
            if (onlyEnabled && !read.enabled)
                continue;
            exclusions.emplace_back(std::move(read), rows->getString(8));
        }
        return exclusions;
    });
}

}  // namespace da
