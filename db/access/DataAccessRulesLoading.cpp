// What the rule engine reads when it is filled from the database.
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/statements/ISqlStatementsHandler.h"

bool DataAccess::getRuleInfoForRulesEngine(int ruleId, da::RuleInfoForRulesEngine* info)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(ESqlStatement::GET_RULE_INFO_FOR_RULES_ENGINE_BY_RULE_ID));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        da::RuleInfoForRulesEngine read;
        read.familyId = rows->getInt32(0);
        read.body = rows->getString(1);
        if (!rows->isNull(2))
            read.actionsOverride = static_cast<std::uint32_t>(rows->getInt64(2));
        while (rows->next())
        {
        }
        *info = std::move(read);
        return true;
    });
}

bool DataAccess::getExclusionsIdsForRule(int ruleId, std::vector<int>* exclusionIds)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_EXCLUSIONS_FOR_RULE));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        std::vector<int> read;
        while (rows && rows->next())
            read.push_back(rows->getInt32(0));
        *exclusionIds = std::move(read);
        return true;
    });
}

bool DataAccess::getDiagnosticTaskByRule(int ruleId, std::optional<da::RuleDiagnosticTask>* task)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_DIAGNOSTIC_TASK_BY_RULE));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        task->reset();
        if (!rows || !rows->next())
            return true;
        da::RuleDiagnosticTask read;
        read.taskId = rows->getInt32(0);
        if (!rows->isNull(1))
        {
            boost::uuids::uuid uuid{};
            rows->getBytes(1, uuid.data, uuid.size());
            read.analysisUuid = uuid;
        }
        while (rows->next())
        {
        }
        *task = read;
        return true;
    });
}
