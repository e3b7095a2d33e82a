// What the rule engine reads when it is filled from the database.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/RulesContentDataAccess.h"
#include "db/access/RulesVersionsDataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

std::optional<da::RuleInfoForRulesEngine> RulesContentDataAccess::getRuleInfoForRulesEngine(int ruleId)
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

std::vector<int> RulesContentDataAccess::getExclusionsIdsForRule(int ruleId)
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

std::optional<da::RuleDiagnosticTask> RulesContentDataAccess::getDiagnosticTaskByRule(int ruleId)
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

da::ChangedRuleEngineData<da::ChangedRule> RulesVersionsDataAccess::getRulesListChangedSinceVersion(int sinceVersion)
{
    da::ChangedRuleEngineData<da::ChangedRule> result;
    da::ChangedRuleEngineData<da::ChangedRule>* out = &result;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_ACTIVE_RULES_CHANGED_SINCE_REVISION">()));
        prepared->setInt64(0, sinceVersion);
        auto rows = prepared->executeQuery();
        // Each attempt starts over, so a retried read does not append the rows twice.
        out->changed.clear();
        out->lastVersion = sinceVersion;
        while (rows && rows->next())
        {
            da::ChangedRule& rule = out->changed.emplace_back();
            rule.id = rows->getInt32(0);
            rule.familyId = rows->getInt32(1);
            rule.enabled = rows->getBool(2);
            rule.flags = rows->getInt32(3);
            if (!rows->isNull(4))
                rule.usersActions = static_cast<std::int32_t>(rows->getInt64(4));
            if (!rows->isNull(6) && rows->getInt32(6) != 0)
            {
                da::ChangedRuleDiagnosticTask task;
                task.taskId = rows->getInt32(6);
                task.isActive = !rows->isNull(7) && rows->getBool(7);
                rule.diagnosticTask = task;
            }
            if (!rows->isNull(8))
                rule.body = rows->getString(8);
            out->lastVersion = std::max(out->lastVersion, rows->getInt32(5));
        }
        return true;
    });
    return result;
}

std::unordered_set<int> RulesContentDataAccess::getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds)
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
