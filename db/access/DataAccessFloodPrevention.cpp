// Alarm flood prevention: rule families, silent rules and the bodies of enabled exclusions.
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/access/AlarmFloodDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

std::optional<std::int32_t> AlarmFloodDataAccess::getRuleFamilyIdFromRuleId(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        return rows->getInt32(0);
    });
}

std::vector<std::int32_t> AlarmFloodDataAccess::getSilentRuleIds()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> ruleIds;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_IS_SILENT">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleIds.push_back(rows->getInt32(0));
        return ruleIds;
    });
}

std::vector<sql_common::RuleIds>
AlarmFloodDataAccess::getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids)
{
    if (ruleGuids.empty())
        return {};
    // The UUIDs are written as hexadecimal literals of their bytes: no text of theirs reaches the SQL.
    std::string list;
    for (const auto& guid : ruleGuids)
    {
        fmt::format_to(std::back_inserter(list), "{}0x", list.empty() ? "" : ",");
        for (std::uint8_t byte : guid)
            fmt::format_to(std::back_inserter(list), "{:02X}", byte);
    }
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<sql_common::RuleIds> ruleIds;
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_UUIDS">(), dbc::SqlFragment(list)));
        while (rows && rows->next())
            ruleIds.push_back(sql_common::RuleIds{rows->getInt32(0), rows->getInt32(1)});
        return ruleIds;
    });
}

std::vector<std::pair<std::int32_t, std::string>> AlarmFloodDataAccess::getEnabledExclusionsBody()
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::pair<std::int32_t, std::string>> bodies;
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_ENABLED_EXCLUSIONS_BODY">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            bodies.emplace_back(rows->getInt32(0), rows->getString(1));
        return bodies;
    });
}

std::vector<std::int32_t> AlarmFloodDataAccess::getExclusionRuleFamilyIds(std::int32_t exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<std::int32_t> ruleFamilyIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_RULE_FAMILY_IDS">()));
        prepared->setInt32(0, exclusionId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleFamilyIds.push_back(rows->getInt32(0));
        return ruleFamilyIds;
    });
}

}  // namespace da
