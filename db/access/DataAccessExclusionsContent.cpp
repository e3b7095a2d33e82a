// Exclusions of the built-in content: states, duplicates, rule families, creation, reading and updates.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace
{

constexpr std::int32_t kContentExclusionType = static_cast<std::int32_t>(DatabaseObjectType::Exclusion);
constexpr std::int32_t kExclusionDeletedState = 1;

void bindExclusionGuid(dbc::PreparedStatement& prepared, std::uint32_t index, const boost::uuids::uuid& guid)
{
    if (guid.is_nil())
        prepared.setNullBinary(index);
    else
        prepared.setBytes(index, guid.data, guid.size());
}

boost::uuids::uuid readExclusionGuid(dbc::ResultSet& rows, std::uint32_t index)
{
    boost::uuids::uuid guid{};
    if (!rows.isNull(index))
        rows.getBytes(index, guid.data, guid.size());
    return guid;
}

// Binds the exclusion to its rule families, replacing the bindings it had.
void bindExclusionRuleFamilies(dbc::Connection& connection, const ISqlStatementsHandler& statements,
                               std::int32_t exclusionId, const std::vector<std::int32_t>& families)
{
    auto clear = connection.prepareCachedStatement(
        statements.getStatement(ESqlStatement::DELETE_BINDING_FROM_EXCLUSIONS_TO_RULE));
    clear->setInt32(0, exclusionId);
    clear->executeUpdate();
    if (families.empty())
        return;
    std::string pairs;
    for (std::int32_t family : families)
        pairs += fmt::format("({}, {}),", exclusionId, family);
    pairs.pop_back();
    connection.createStatement()->executeUpdate(statements.formatStatement(
        ESqlStatement::INSERT_EXCLUSION_TO_RULE, dbc::SqlIdentifier("exclusions_to_rule"), dbc::SqlFragment(pairs)));
}

}  // namespace

bool DataAccess::getInternalExclusionsStates(std::vector<ExclusionState>* states)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        states->clear();
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(ESqlStatement::GET_INTERNAL_EXCLUSIONS_STATES));
        while (rows && rows->next())
            states->push_back({rows->getInt32(0), readExclusionGuid(*rows, 1), rows->getInt32(2)});
        return true;
    });
}

bool DataAccess::getDuplicatedInternalExclusions(std::vector<int>* ids)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        ids->clear();
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(ESqlStatement::GET_DUPLICATED_INTERNAL_EXCLUSIONS));
        while (rows && rows->next())
            ids->push_back(rows->getInt32(0));
        return true;
    });
}

bool DataAccess::deleteExclusions(const std::vector<int>& ids, audit_log::IAuditContext*)
{
    if (ids.empty())
        return true;
    // The ids are our own integers, never text from outside.
    const dbc::SqlRequest request = statements().formatStatement(
        ESqlStatement::MARK_EXCLUSIONS_WITH_STATE, dbc::SqlFragment(fmt::format("{}", fmt::join(ids, ", "))));
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareStatement(request);
        prepared->setInt32(0, kExclusionDeletedState);
        prepared->executeUpdate();
        return true;
    });
}

bool DataAccess::getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids,
                                              std::vector<int>* familyIds)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        familyIds->clear();
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_RULE_FAMILIES_BY_GUID));
        for (const auto& guid : ruleGuids)
        {
            bindExclusionGuid(*prepared, 0, guid);
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                const std::int32_t family = rows->getInt32(0);
                if (std::find(familyIds->begin(), familyIds->end(), family) == familyIds->end())
                    familyIds->push_back(family);
            }
        }
        return true;
    });
}

bool DataAccess::newExclusionForRule(const da::Exclusion& exclusion, const std::string& xml,
                                     const std::vector<int>& targets, int* exclusionId, audit_log::IAuditContext*)
{
    return retrySqlTransaction([&](dbc::Connection* connection) {
        auto insert = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::INSERT_EXCLUSION));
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
        std::uint32_t id = 0;
        if (insert->executeUpdate() != 1 || !connection->lastInsertId32(id))
            return false;
        *exclusionId = static_cast<int>(id);
        bindExclusionRuleFamilies(*connection, statements(), *exclusionId, exclusion.ruleFamilyIds);
        auto target = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::INSERT_TARGET));
        for (int group : targets)
        {
            target->setInt32(0, kContentExclusionType);
            target->setInt64(1, *exclusionId);
            target->setInt32(2, group);
            target->executeUpdate();
        }
        return true;
    });
}

bool DataAccess::getExclusion(int exclusionId, da::Exclusion* exclusion, std::string* xml)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto info = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_EXCLUSION_INFO));
        info->setInt32(0, exclusionId);
        auto rows = info->executeQuery();
        if (!rows || !rows->next())
            return false;
        da::Exclusion read;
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
        *xml = rows->getString(12);
        read.definition.category = rows->getString(13);
        while (rows->next())
        {
        }

        auto summary =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_EXCLUSION_RULES_SUMMARY));
        summary->setInt32(0, exclusionId);
        auto rules = summary->executeQuery();
        while (rules && rules->next())
        {
            da::ExclusionRuleSummary rule;
            rule.ruleId = rules->getInt32(0);
            rule.guid = readExclusionGuid(*rules, 1);
            rule.ruleFamilyId = rules->getInt32(2);
            rule.severityScore = rules->getInt32(3);
            rule.severity = da::severityClassOfScore(rule.severityScore);
            rule.name = rules->getString(4);
            rule.category = rules->getString(5);
            read.ruleFamilyIds.push_back(rule.ruleFamilyId);
            read.rulesSummary.push_back(std::move(rule));
        }
        *exclusion = std::move(read);
        return true;
    });
}

bool DataAccess::updateExclusion(const da::Exclusion& exclusion, const std::string& xml,
                                 const std::vector<int>& ruleIds, bool, audit_log::IAuditContext*)
{
    return retrySqlTransaction([&](dbc::Connection* connection) {
        auto update = connection->prepareCachedStatement(statements().getStatement(ESqlStatement::UPDATE_EXCLUSION));
        update->setString(0, exclusion.definition.name);
        update->setString(1, exclusion.definition.comment);
        update->setString(2, exclusion.definition.category);
        update->setBool(3, exclusion.definition.isAdvanced);
        update->setString(4, xml);
        update->setBool(5, exclusion.enabled);
        bindExclusionGuid(*update, 6, exclusion.creatorUuid);
        bindExclusionGuid(*update, 7, exclusion.editorUuid);
        update->setInt32(8, exclusion.id);
        if (update->executeUpdate() != 1)
            return false;
        bindExclusionRuleFamilies(*connection, statements(), exclusion.id,
                                  ruleIds.empty() ? exclusion.ruleFamilyIds : ruleIds);
        return true;
    });
}
