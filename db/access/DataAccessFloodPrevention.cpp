// Alarm flood prevention: rule families, silent rules and the bodies of enabled exclusions.
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

bool DataAccess::getRuleFamilyIdFromRuleId(std::int32_t ruleId, std::int32_t* ruleFamilyId)
{
    if (!ruleFamilyId)
        return true;
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILY_BY_RULE_ID">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        *ruleFamilyId = rows->getInt32(0);
        return true;
    });
}

bool DataAccess::getSilentRuleIds(std::vector<std::int32_t>* ruleIds)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_IS_SILENT">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleIds->push_back(rows->getInt32(0));
        return true;
    });
}

bool DataAccess::getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& ruleGuids,
                                            std::vector<sql_common::RuleIds>* ruleIds)
{
    if (ruleGuids.empty())
        return !ruleIds->empty();
    // The UUIDs are written as hexadecimal literals of their bytes: no text of theirs reaches the SQL.
    std::string list;
    for (const auto& guid : ruleGuids)
    {
        fmt::format_to(std::back_inserter(list), "{}0x", list.empty() ? "" : ",");
        for (std::uint8_t byte : guid)
            fmt::format_to(std::back_inserter(list), "{:02X}", byte);
    }
    retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().formatStatement(dbc::sqlStatement<"GET_RULE_IDS_BY_UUIDS">(), dbc::SqlFragment(list)));
        while (rows && rows->next())
            ruleIds->push_back(sql_common::RuleIds{rows->getInt32(0), rows->getInt32(1)});
        return true;
    });
    return !ruleIds->empty();
}

bool DataAccess::getEnabledExclusionsBody(std::vector<std::pair<std::int32_t, std::string>>* bodies)
{
    // A retried read starts again from what the caller handed in, so no body is listed twice.
    const std::size_t before = bodies->size();
    return retrySqlCall([&](dbc::Connection* connection) {
        bodies->resize(before);
        auto prepared =
            connection->prepareStatement(statements().getStatement(dbc::sqlStatement<"GET_ENABLED_EXCLUSIONS_BODY">()));
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            bodies->emplace_back(rows->getInt32(0), rows->getString(1));
        return true;
    });
}

bool DataAccess::getExclusionRuleFamilyIds(std::int32_t exclusionId, std::vector<std::int32_t>* ruleFamilyIds)
{
    const std::size_t before = ruleFamilyIds->size();
    return retrySqlCall([&](dbc::Connection* connection) {
        ruleFamilyIds->resize(before);
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_RULE_FAMILY_IDS">()));
        prepared->setInt32(0, exclusionId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
            ruleFamilyIds->push_back(rows->getInt32(0));
        return true;
    });
}

}  // namespace da
