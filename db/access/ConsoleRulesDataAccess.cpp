#include "db/access/ConsoleRulesDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <set>

#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/access/DataAccessTime.h"
#include "db/access/Rule.h"
#include "db/access/RulesRevision.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

std::optional<da::Rule> ConsoleRulesDataAccess::getRule(std::int32_t ruleId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::Rule> {
        auto prepared =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_RULE_INFO">()));
        prepared->setInt32(0, ruleId);
        auto rows = prepared->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        std::optional<da::Rule> found(std::in_place);
        da::Rule* rule = &*found;
        rule->id = rows->getInt32(0);
        rule->ruleFamilyId = rows->getInt32(1);
        rule->guid = da::readUuidOrNil(*rows, 2);
        rule->name = rows->getString(3);
        rule->message = rows->getString(4);
        rule->category = rows->getString(5);
        rule->severityScore = rows->getInt32(6);
        const std::int32_t score = rule->severityScore;
        rule->severity = score < 1 || score > 100 ? 0 : score < 40 ? 1 : score < 70 ? 2 : 3;
        rule->enabled = rows->getBool(7);
        rule->status = rows->getInt32(8);
        rule->valid = rows->getInt32(9) != 0;
        rule->timestamp = rows->getDateTime(10);
        rule->creatorUuid = da::readUuidOrNil(*rows, 11);
        rule->osNameId = static_cast<machine_data::OsFamily>(rows->getInt32(12));
        rule->actions = rows->getInt32(13);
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

std::optional<std::int32_t> ConsoleRulesDataAccess::getRecentRuleIdByFamilyId(std::int32_t ruleFamilyId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<std::int32_t> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RECENT_RULE_ID_BY_FAMILY_ID">()));
        prepared->setInt32(0, ruleFamilyId);
        auto rows = prepared->executeQuery();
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
        prepared->setWString(0, da::cutUtf16(utils::toWideReplacing(author), 256));
        prepared->setInt32(1, ruleId);
        prepared->executeUpdate();
        return true;
    });
}

bool ConsoleRulesDataAccess::updateRuleUsersActions(std::int32_t ruleId, std::optional<std::int64_t> usersActions)
{
    return retrySqlCall([&](dbc::Connection* connection) {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"UPDATE_RULE_USERS_ACTIONS">()));
        if (usersActions)
            prepared->setInt64(0, *usersActions);
        else
            prepared->setNull(0);
        prepared->setInt32(1, nextRulesRevision(*connection, statements()));
        prepared->setInt32(2, ruleId);
        return prepared->executeUpdate() == 1;
    });
}

std::vector<da::RuleSummaryInfo> ConsoleRulesDataAccess::getRulesBasicInfo(const std::vector<std::int32_t>& ruleIds)
{
    if (ruleIds.empty())
        return {};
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

}  // namespace da
