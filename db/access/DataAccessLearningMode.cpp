// Automatic exclusions and learning mode: rule information, unique exclusion names and the groups a
// learning period watches.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/Connection.h"
#include "db/access/DataAccess.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

bool DataAccess::getRuleInfoForAutoexclusion(std::int32_t ruleId, da::RuleInfoForAutoexclusion* info)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(ESqlStatement::GET_RULE_INFO_FOR_AUTOEXCLUSION));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return false;
        info->ruleId = rows->getInt32(0);
        info->ruleFamilyId = rows->getInt32(1);
        info->ruleName = rows->getString(2);
        info->ruleXml = rows->getString(3);
        return true;
    });
}

bool DataAccess::getExclusionNameCounter(const std::string& name, int* counter)
{
    std::int64_t count = 0;
    retrySqlCall([&](dbc::Connection* connection) {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(ESqlStatement::GET_EXCLUSION_NAME_COUNTER));
        for (int i = 0; i < 3; ++i)
            prepared->setString(i, name);
        auto rows = prepared->executeQuery();
        count = rows && rows->next() ? rows->getInt64(0) : 0;
        return true;
    });
    if (count <= 0)
        return false;
    *counter = static_cast<int>(count);
    return true;
}

bool DataAccess::storeLearningModeComputers(const std::vector<std::int64_t>& computerIds)
{
    // The ids are numbers the server parsed; they are the only thing formatted into the text.
    const std::string values = fmt::format("({})", fmt::join(computerIds, "),("));
    return retrySqlTransaction([&](dbc::Connection* connection) {
        auto statement = connection->createStatement();
        statement->executeUpdate(statements().getStatement(ESqlStatement::CLEAR_LEARNING_MODE_COMPUTERS));
        if (!computerIds.empty())
            statement->executeUpdate(
                statements().formatStatement(ESqlStatement::INSERT_LEARNING_MODE_COMPUTERS, dbc::SqlFragment(values)));
        return true;
    });
}

bool DataAccess::clearLearningModeComputers()
{
    return retrySqlCall([&](dbc::Connection* connection) {
        connection->createStatement()->executeUpdate(
            statements().getStatement(ESqlStatement::CLEAR_LEARNING_MODE_COMPUTERS));
        return true;
    });
}

bool DataAccess::getLearningModeComputers(std::vector<std::int32_t>* computerIds)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto rows = connection->createStatement()->executeQuery(
            statements().getStatement(ESqlStatement::GET_LEARNING_MODE_COMPUTERS));
        while (rows && rows->next())
            computerIds->push_back(rows->getInt32(0));
        return true;
    });
}
