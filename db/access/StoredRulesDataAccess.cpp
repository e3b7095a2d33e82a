// The stored rules and exclusions as the rule engine, the tasks, the console and the content install read them.
#include "db/access/StoredRulesDataAccess.h"

#include <algorithm>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/SqlRequest.h"
#include "db/Statement.h"
#include "db/access/UuidColumns.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"

namespace da
{

namespace
{

// Maps the current row by position, so the caller must already have moved to a row. The internal,
// active and single-rule status statements all pass through here and have to select the same seven
// columns in this order; a column added to one of them must be added to the others.
da::RuleStatusAndFlags readRuleStatusRow(dbc::ResultSet& rows)
{
    da::RuleStatusAndFlags status;
    status.ruleId = rows.getInt32(0);
    status.guid = da::readUuidOrNil(rows, 1);
    status.status = rows.getInt32(2);
    status.flags = rows.getInt32(3);
    status.actions = rows.getInt32(4);
    status.severityScore = rows.getInt32(5);
    // The class is derived from the score just read and is not a column of its own, so the two
    // cannot disagree.
    status.severity = da::severityClassOfScore(status.severityScore);
    status.enabled = rows.getBool(6);
    return status;
}

}  // namespace

// The list is created inside the lambda, so an attempt that is repeated starts from an empty one
// and cannot return rows twice.
std::vector<da::RuleStatusAndFlags> StoredRulesDataAccess::getInternalRulesStatus()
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

// Differs from getInternalRulesStatus in the statement alone; which rules count as active is
// decided by the SQL, not here.
std::vector<da::RuleStatusAndFlags> StoredRulesDataAccess::getActiveRulesStatus()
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

// An unknown id gives an empty optional, not a default-filled status that could pass for a real
// rule.
std::optional<da::RuleStatusAndFlags> StoredRulesDataAccess::getRuleStatus(int ruleId)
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

// Looks up the pair of ids behind a guid. A guid without a row is reported to the sink and also
// returned as an empty optional, so a caller that expects misses still produces an error message.
std::optional<sql_common::RuleIds> StoredRulesDataAccess::findRuleIdWhereGuid(IReporting& sink,
                                                                              const boost::uuids::uuid& guid)
{
    auto result = retrySqlValue([&](dbc::Connection* connection) -> std::optional<sql_common::RuleIds> {
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_IDS_WHERE_GUID">()));
        da::bindUuidOrNull(*prepared, 0, guid);
        auto rows = prepared->executeQuery();
        // Only the first row counts. A null second id becomes 0, so a row of 12 and null gives the
        // pair 12, 0.
        if (rows && rows->next())
            return sql_common::RuleIds{rows->getInt32(0), rows->isNull(1) ? 0 : rows->getInt32(1)};
        return std::nullopt;
    });
    // Reported after the retry wrapper has returned, so a lookup that took several attempts logs
    // one error and not one for each attempt.
    if (!result)
        sink.error("Error getting IDs for rule (guid: {})", boost::uuids::to_string(guid));
    return result;
}

// Keeps a missing rule apart from an empty body: the first is an empty optional, the second an
// empty string.
std::optional<std::string> StoredRulesDataAccess::getRuleBody(int ruleId)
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

// The fallback is -1, which no real count can be, so a caller can tell it from a true 0. Callers
// must test for it before adding or comparing counts.
std::int64_t StoredRulesDataAccess::getNewOrUpdatedRulesCount()
{
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_RULES_COUNT">(), -1);
}

std::int64_t StoredRulesDataAccess::getNewOrUpdatedExclusionsCount()
{
    return getSingleValueUsingStatement(dbc::sqlStatement<"GET_NEW_OR_UPDATED_EXCLUSIONS_COUNT">(), -1);
}

// Each state is built by position from id, guid and an integer state, so the column order of the
// statement and the member order of ExclusionState have to match.
std::vector<StoredRulesDataAccess::ExclusionState> StoredRulesDataAccess::getInternalExclusionsStates()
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

std::vector<int> StoredRulesDataAccess::getDuplicatedInternalExclusions()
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

// Collects the families of the given rules without duplicates, in the order they are first met.
// Guids that lead to families 5, 5 and 7 give {5, 7}; a guid without a row adds nothing, and an
// empty input gives an empty list.
std::vector<int> StoredRulesDataAccess::getRuleFamilyIdsForExclusion(const std::vector<boost::uuids::uuid>& ruleGuids)
{
    return retrySqlValue([&](dbc::Connection* connection) {
        std::vector<int> familyIds;
        auto prepared = connection->prepareCachedStatement(
            statements().getStatement(dbc::sqlStatement<"GET_RULE_FAMILIES_BY_GUID">()));
        // One prepared statement is bound and run again for each guid. The result set lives inside
        // the loop body, so it is gone before the next binding.
        for (const auto& guid : ruleGuids)
        {
            da::bindUuidOrNull(*prepared, 0, guid);
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                const std::int32_t family = rows->getInt32(0);
                // A linear search keeps the order of arrival, which a set would lose; its cost
                // grows with the number of distinct families.
                if (std::find(familyIds.begin(), familyIds.end(), family) == familyIds.end())
                    familyIds.push_back(family);
            }
        }
        return familyIds;
    });
}

// Builds the exclusion from two statements on one connection: its own row first, then one summary
// for each rule it applies to. An unknown id returns before the second statement runs.
std::optional<da::StoredExclusion> StoredRulesDataAccess::getExclusion(int exclusionId)
{
    return retrySqlValue([&](dbc::Connection* connection) -> std::optional<da::StoredExclusion> {
        auto info =
            connection->prepareCachedStatement(statements().getStatement(dbc::sqlStatement<"GET_EXCLUSION_INFO">()));
        info->setInt32(0, exclusionId);
        auto rows = info->executeQuery();
        if (!rows || !rows->next())
            return std::nullopt;
        da::StoredExclusion stored;
        // A reference into stored, so filling it fills the value returned at the end; the XML goes
        // beside it, in stored itself.
        da::Exclusion& read = stored.exclusion;
        read.id = rows->getInt32(0);
        read.guid = da::readUuidOrNil(*rows, 1);
        read.definition.name = rows->getString(2);
        // A null comment becomes an empty string, so readers cannot tell the two apart.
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
        // Reads the first result to its end before the second statement runs on the same
        // connection; further rows are ignored.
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
            // Both lists grow once per row, so the same index refers to the same rule. Rows for
            // rules 11 and 12 of family 4 therefore give the family ids {4, 4}; the list is not a
            // set.
            read.ruleFamilyIds.push_back(rule.ruleFamilyId);
            read.rulesSummary.push_back(std::move(rule));
        }
        return stored;
    });
}

}  // namespace da

// What the rule engine reads when it is filled from the database.
namespace da
{

// Takes the id of a single rule and returns the family id with the body, which is what
// getExclusionsForRule needs as its key.
std::optional<da::RuleInfoForRulesEngine> StoredRulesDataAccess::getRuleInfoForRulesEngine(int ruleId)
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
        // Null leaves the override unset, which differs from an override of 0. The column is read
        // as 64 bits because an unsigned mask such as 2147483648 does not fit a signed 32-bit
        // integer.
        if (!rows->isNull(2))
            read.actionsOverride = static_cast<std::uint32_t>(rows->getInt64(2));
        // Only the first row is used; the rest is read so that the cached statement is left with
        // its result finished.
        while (rows->next())
        {
        }
        return read;
    });
}

// Keyed by the rule id, whereas getExclusionsForRule expects a family id. Both are plain integers,
// so the compiler does not catch a mix-up.
std::vector<int> StoredRulesDataAccess::getExclusionsIdsForRule(int ruleId)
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

// Returns the task of the first row, or an empty optional when the rule has none. The task may be
// inactive, so callers have to look at isActive as well.
std::optional<da::RuleDiagnosticTask> StoredRulesDataAccess::getDiagnosticTaskByRule(int ruleId)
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
        // A null column leaves analysisUuid unset, unlike the guid columns elsewhere in this
        // class, where absence is a nil uuid.
        if (!rows->isNull(1))
        {
            boost::uuids::uuid uuid{};
            // Requests the 16 raw bytes of a uuid by its own size; no text form is parsed here.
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

// Expands families to their rules with one statement whose text holds the ids, so {3, 7} is
// inserted as "3,7". The text changes with the list, which is why it is not a cached prepared
// statement. The result is a set: it has no order, and repeated ids collapse.
std::unordered_set<int> StoredRulesDataAccess::getAllRulesIdsFromFamilyIds(const std::vector<int>& ruleFamilyIds)
{
    // No family names no rule, and "IN ()" is no statement.
    if (ruleFamilyIds.empty())
        return {};
    // The ids are integers, never text from outside.
    const dbc::SqlRequest request =
        statements().formatStatement(dbc::sqlStatement<"GET_ALL_RULE_IDS_BY_FAMILY_IDS">(),
                                     dbc::SqlFragment(fmt::format("{}", fmt::join(ruleFamilyIds, ","))));
    // The request is built once outside the lambda, and a repeated attempt runs the same text.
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

// Fills only part of each Exclusion: guid, category, isAdvanced, valueB, valueC and the rule lists
// keep their defaults. Use getExclusion when those are needed. The string in each pair is the last
// column of the row.
std::vector<std::pair<da::Exclusion, std::string>> StoredRulesDataAccess::getExclusionsForRule(int ruleFamilyId,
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
            // The columns here are numbered differently from those in getExclusion, since no guid
            // follows the id: the name is column 1 here and column 2 there.
            da::Exclusion read;
            read.id = rows->getInt32(0);
            read.definition.name = rows->getString(1);
            read.definition.comment = rows->isNull(2) ? std::string() : rows->getString(2);
            read.creatorUuid = da::readUuidOrNil(*rows, 3);
            read.editorUuid = da::readUuidOrNil(*rows, 4);
            read.timestamp = rows->getDateTime(5);
            read.enabled = rows->getBool(6);
            read.state = rows->getInt32(7);
            // The filter runs here and not in the SQL, so disabled rows are still fetched, but
            // they are dropped before their text column is read.
            if (onlyEnabled && !read.enabled)
                continue;
            exclusions.emplace_back(std::move(read), rows->getString(8));
        }
        return exclusions;
    });
}

}  // namespace da
