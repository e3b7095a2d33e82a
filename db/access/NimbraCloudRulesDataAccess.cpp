/*
 * Brings the rule and exclusion rows in line with what the cloud rule service sends, one object
 * per insert call and one list of UUIDs to keep per removal call. An insert call looks its row up
 * by cloud UUID, updates it or adds a row together with a second one for the cloud UUIDs, and
 * files the groups as targets. Rule targets and exclusion links hang on the family id, not the row
 * id, so they outlast a new definition of the rule. Exclusions find those families by rule UUID,
 * so a rule has to be stored before an exclusion can be linked to it.
 */
#include "db/access/NimbraCloudRulesDataAccess.h"

// The rules and exclusions that the cloud rule service owns: ordinary rule and exclusion rows, found again by
// the cloud UUIDs kept beside them, with their groups as targets under the cloud object kinds.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/CloudObjectTargets.h"
#include "db/access/HexLiteralList.h"
#include "db/access/RulesRevisionCounter.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// Reads a UUID from a binary column. The value starts as the nil UUID, so bytes that getBytes does
// not fill stay zero.
boost::uuids::uuid uuidColumn(dbc::ResultSet& rows, std::uint32_t index)
{
    boost::uuids::uuid uuid{};
    rows.getBytes(index, uuid.data, uuid.size());
    return uuid;
}

// The id generated by the last insert on this connection, or 0 when the connection reports none;
// callers treat 0 as a failure. Call it directly after the insert, before another insert on the
// same connection can replace the value.
std::int32_t insertedId(dbc::Connection& connection)
{
    std::uint32_t id = 0;
    if (!connection.lastInsertId32(id))
        return 0;
    return static_cast<std::int32_t>(id);
}

}  // namespace

// Ends in one of three ways: a known definition gets new actions and a new revision, a changed
// definition retires the old row and adds a new one in the same family, and an unknown rule gets a
// row that starts its own family. A rule without cloud ids is refused before the database is
// touched.
bool NimbraCloudRulesDataAccess::insertOrUpdateNimbraRule(const da::Rule& rule)
{
    if (!rule.cloudIds)
        return false;
    // The pair holds the definition UUID first and the rule UUID second. Both have the same type,
    // so swapping them would compile and break the lookup.
    const auto& [definitionUuid, ruleUuid] = *rule.cloudIds;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto lookup = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NIMBRA_RULE_BY_UUID">()));
        lookup->setBytes(0, ruleUuid.data, ruleUuid.size());
        auto rows = lookup->executeQuery();
        std::optional<std::array<std::int32_t, 2>> stored;  // id, family
        boost::uuids::uuid storedDefinition{};
        if (rows && rows->next())
        {
            // Column 0 is the row id, column 1 the definition UUID and column 2 the family id; the
            // array leaves out the middle one.
            stored = std::array<std::int32_t, 2>{rows->getInt32(0), rows->getInt32(2)};
            storedDefinition = uuidColumn(*rows, 1);
        }
        rows.reset();
        // Drawn once per attempt, so retiring the old row and inserting its successor carry the
        // same revision.
        const std::int32_t revision = maintenance_store::newRulesRevision(*connection, statements());
        const std::vector<std::int32_t> groups = groupIdsByUuids(*connection, statements(), rule.targetUuids);

        // The same definition UUID is taken to mean the same XML: rule.xml is neither compared nor
        // written on this path.
        if (stored && storedDefinition == definitionUuid)
        {
            reporting().debug("Rule with DefinitionUUID {} already exists. Updating actions and status.",
                              utils::toUuidString(definitionUuid));
            auto update = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_RULE_ACTIONS_AND_STATUS">()));
            update->setInt32(0, rule.actions);
            update->setInt32(1, revision);
            update->setInt32(2, (*stored)[0]);
            if (update->executeUpdate() != 1)
                return false;
            // The targets are filed under the family id, the same key the insert path uses below,
            // so both paths maintain one set of groups for the rule.
            replaceTargets(*connection, statements(), ruleObjectType(), (*stored)[1], groups);
            return true;
        }

        // Stays empty for a rule seen for the first time; its own row id then becomes the family
        // id.
        std::optional<std::int32_t> family;
        if (stored)
        {
            // A new definition of the same cloud rule: the old row ends, the new one keeps its family.
            auto retire = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_RULE_STATUS">()));
            retire->setInt32(0, revision);
            retire->setInt32(1, (*stored)[0]);
            if (retire->executeUpdate() != 1)
                return false;
            family = (*stored)[1];
        }
        auto insert =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_RULE">()));
        insert->setBytes(0, ruleUuid.data, ruleUuid.size());
        insert->setString(1, rule.xml);
        insert->setInt32(2, rule.actions);
        insert->setInt32(3, revision);
        if (insert->executeUpdate() != 1)
            return false;
        // Has to be read before the next insert, which would change the connection's last insert
        // id.
        const std::int32_t id = insertedId(*connection);
        if (id == 0)
            return false;
        // Keeps the cloud UUIDs beside the new row. The order here is row id, definition UUID,
        // rule UUID.
        auto ids = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_RULE_IDS">()));
        ids->setInt32(0, id);
        ids->setBytes(1, definitionUuid.data, definitionUuid.size());
        ids->setBytes(2, ruleUuid.data, ruleUuid.size());
        if (ids->executeUpdate() != 1)
            return false;
        auto setFamily = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_RULE_FAMILY_ID">()));
        // The family can only be set after the insert, since a first row uses its own id. If row
        // 40 of family 12 is replaced by row 57, row 57 gets family 12; if row 57 is a new rule,
        // it gets family 57.
        setFamily->setInt32(0, family.value_or(id));
        setFamily->setInt32(1, id);
        if (setFamily->executeUpdate() != 1)
            return false;
        replaceTargets(*connection, statements(), ruleObjectType(), family.value_or(id), groups);
        return true;
    });
}

// Stores the exclusion row first, then its groups, then its links to rule families, since the
// later steps need the local id. An exclusion without a UUID is refused before the database is
// touched.
bool NimbraCloudRulesDataAccess::insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion)
{
    if (!exclusion.exclusionUuid)
        return false;
    const boost::uuids::uuid& uuid = *exclusion.exclusionUuid;
    const std::string& xml = exclusion.definition.advancedDefinition;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto lookup = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NIMBRA_EXCLUSION_BY_UUID">()));
        lookup->setBytes(0, uuid.data, uuid.size());
        auto rows = lookup->executeQuery();
        std::optional<std::int32_t> id;
        bool changed = false;
        if (rows && rows->next())
        {
            id = rows->getInt32(0);
            // A value of 1 in column 2 counts as a change too, so such a row is rewritten even
            // when its XML is identical.
            changed = rows->getString(1) != xml || rows->getInt32(2) == 1;
        }
        rows.reset();

        if (id && changed)
        {
            reporting().debug("Exclusion with UUID {} already exists. Updating definition and status.",
                              utils::toUuidString(uuid));
            auto update = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_EXCLUSION">()));
            update->setString(0, xml);
            update->setInt32(1, *id);
            if (update->executeUpdate() != 1)
                return false;
        }
        else if (id)
        {
            // Neither the XML nor column 2 calls for a rewrite, so only the version statement
            // runs. The groups and rule links are still renewed below, because they can change
            // while the definition stays the same.
            auto renew = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"UPDATE_NIMBRA_EXCLUSION_VERSION">()));
            renew->setInt32(0, *id);
            if (renew->executeUpdate() != 1)
                return false;
        }
        else
        {
            auto insert = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_EXCLUSION">()));
            insert->setBytes(0, uuid.data, uuid.size());
            insert->setString(1, xml);
            if (insert->executeUpdate() != 1)
                return false;
            // Read before the UUID row is inserted, for the same reason as with rules. From here
            // on id is set on all three paths, which the code below relies on when it dereferences
            // it.
            id = insertedId(*connection);
            if (*id == 0)
                return false;
            auto ids = connection->prepareCachedStatement(
                statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_EXCLUSION_IDS">()));
            ids->setInt32(0, *id);
            ids->setBytes(1, uuid.data, uuid.size());
            if (ids->executeUpdate() != 1)
                return false;
        }

        replaceTargets(*connection, statements(), exclusionObjectType(), *id,
                       groupIdsByUuids(*connection, statements(), exclusion.targetUuids));
        // Links are rebuilt from nothing: the old ones go first, so a rule that the cloud no
        // longer names for this exclusion loses its link.
        auto unlink = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_NIMBRA_EXCLUSION_TO_ALL_RULES">()));
        unlink->setInt32(0, *id);
        // The count is ignored, because an exclusion without earlier links is a normal case.
        unlink->executeUpdate();
        auto families = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_NIMBRA_RULE_FAMILY_IDS_BY_RULE_UUIDS">()));
        auto link = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"INSERT_NIMBRA_EXCLUSION_TO_RULE">()));
        // The families are collected for the whole list before the first link is written. A rule
        // UUID without a stored rule yields no rows and adds nothing, and the exclusion is still
        // stored.
        std::vector<std::int32_t> familyIds;
        for (const boost::uuids::uuid& rule : exclusion.ruleUuids)
        {
            families->setBytes(0, rule.data, rule.size());
            auto found = families->executeQuery();
            while (found && found->next())
                familyIds.push_back(found->getInt32(0));
        }
        for (const std::int32_t family : familyIds)
        {
            link->setInt32(0, *id);
            link->setInt32(1, family);
            link->executeUpdate();
        }
        return true;
    });
}

// The list must be the complete set of rules to keep, not a change set: an empty list selects the
// statement that removes all of the cloud's rules.
bool NimbraCloudRulesDataAccess::removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& keptRuleUuids)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        // Only the bytes of the UUIDs reach the statement text, as hexadecimal literals.
        const dbc::SqlRequest request =
            keptRuleUuids.empty() ? statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_NIMBRA_RULES">())
                                  : statements().formatStatement(dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_RULES">(),
                                                                 dbc::SqlFragment(formatHexLiteralList(keptRuleUuids)));
        auto remove = connection->prepareStatement(request);
        // The removal is stamped with a revision of its own, drawn on the same connection.
        remove->setInt32(0, maintenance_store::newRulesRevision(*connection, statements()));
        // The removal itself runs here, as an argument of the log call. Taking this line out as
        // mere logging would leave the rules in place.
        reporting().debug("Removed {} rules", remove->executeUpdate());
        return true;
    });
}

// As with rules, the list is the complete set to keep, and an empty one removes all of the cloud's
// exclusions.
bool NimbraCloudRulesDataAccess::removeNotPresentNimbraExclusions(
    const std::vector<boost::uuids::uuid>& keptExclusionUuids)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        const dbc::SqlRequest request =
            keptExclusionUuids.empty()
                ? statements().getStatement(dbc::sqlStatement<"REMOVE_ALL_NIMBRA_EXCLUSIONS">())
                : statements().formatStatement(dbc::sqlStatement<"REMOVE_NOT_PRESENT_NIMBRA_EXCLUSIONS">(),
                                               dbc::SqlFragment(formatHexLiteralList(keptExclusionUuids)));
        auto remove = connection->prepareStatement(request);
        // The log call's argument performs the removal, so this line has to stay, and it has to
        // stay before the mapping clean-up.
        reporting().debug("Removed {} exclusions", remove->executeUpdate());
        // Runs after the removal, because it clears the rule links of exclusions that are already
        // deleted.
        auto unlink = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"REMOVE_DELETED_EXCLUSIONS_RULES_MAPPING">()));
        unlink->executeUpdate();
        return true;
    });
}

}  // namespace da
