// How one rule with its exclusions becomes query parts and then statements: the texts the database
// will run, checked before any of them runs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/BasicRuleSqlStatement.h"
#include "rules/sql/CreateFunctionsSqlStatement.h"
#include "rules/sql/CreateTempTableSqlStatement.h"
#include "rules/sql/MultipleSqlStatements.h"
#include "rules/sql/RuleSqlTranslation.h"
#include "support/FakeEventSearchData.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "tests/rules/sql/FakeSqlCondition.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

namespace
{

using rules::EOperationType;

// Fixture that turns hand-made rules into plans. All rules and exclusions of one test point at the
// same condition table, so a condition index means the same thing in each of them.
class RuleSqlPlanTest : public ::testing::Test
{
protected:
    // Adds a condition to the table and gives its index.
    rules::ConditionId condition(std::string text, std::vector<std::string> joins = {})
    {
        // The table only grows and is never reordered, so an index given out earlier stays valid
        // for the whole test.
        table.push_back(std::make_unique<sqltest::FakeSqlCondition>(std::move(text), std::move(joins)));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }

    // An ancestor step over a new condition.
    rules::OperationConditionTable::AncestorStep step(std::string text, bool unique, std::int32_t distance)
    {
        // The fields are the condition index, whether the step is unique, and the distance. In
        // these tests 1 is the direct parent, a larger number is a limit on the walk upwards, and
        // -1 means any depth.
        return {static_cast<std::int32_t>(condition(std::move(text))), unique, distance};
    }

    // A rule with no steps yet. It holds a pointer to the table and no copy, so conditions added
    // after this call are visible to it as well. Steps are all required unless a test sets
    // allStepsRequired to false.
    rules::RuleSqlView view()
    {
        rules::RuleSqlView rule;
        rule.conditions = &table;
        return rule;
    }

    // Runs the translation with the fixture's context and reporter. The last argument speaks for
    // the whole batch, not for this rule alone: with false a process rule starts from the
    // processes, with true the plan starts from the events.
    rules::RuleSqlPlan translate(const rules::RuleSqlView& rule, const std::vector<rules::RuleSqlView>& exclusions,
                                 bool batchUsesOperations)
    {
        return rules::translateRuleToSql(rule, exclusions, context, reporter, batchUsesOperations);
    }

    // The cast to a reference throws std::bad_cast when the plan built another kind of statement,
    // which fails the test. The pointer must not be null, and the caller has to keep it alive
    // while it uses the returned reference.
    static const rules::MultipleSqlStatements& statementsOf(const std::unique_ptr<rules::IRuleSqlStatement>& built)
    {
        return dynamic_cast<const rules::MultipleSqlStatements&>(*built);
    }

    rules::ConditionTable table;
    vqtest::RecordingReporter reporter;
    std::unique_ptr<dbc::ISqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    sqltest::SqlServerQuotingConnection connection;
    // Must stay declared after catalogue and connection: members are initialised in declaration
    // order, and this one is built from both.
    sqltest::TestSqlContext context{*catalogue, connection};
};

// Such a plan runs in two statements: the first collects the matching processes in a temporary
// table, the second finds the events that belong to them.
TEST_F(RuleSqlPlanTest, AProcessRuleInABatchWithoutOperationsStartsFromTheProcesses)
{
    auto rule = view();
    rule.processCondition = condition("{p}.depth > 3", {"LEFT JOIN modules AS event_modules ON (x)"});
    rules::RuleSqlPlan plan = translate(rule, {}, false);
    ASSERT_EQ(plan.mode(), rules::SqlTranslationMode_Processes);
    EXPECT_TRUE(plan.eventsParts().conditions.empty());
    // Without the events query in front, the process table is read directly: no join to it.
    EXPECT_EQ(plan.processParts().joins, std::vector<std::string>{"LEFT JOIN modules AS event_modules ON (x)"});

    // Adds an inclusive range as one more condition. Conditions are joined in text order, so
    // "event_processes.depth" comes before "event_processes.processId" in the WHERE below.
    plan.limitProcessIds(1, 1000);
    const auto built = plan.buildStatements(context);
    const auto& statements = statementsOf(built);
    ASSERT_EQ(statements.size(), 2u);
    const auto& processes = dynamic_cast<const rules::CreateTempTableSqlStatement&>(statements.at(0));
    EXPECT_EQ(processes.tableName(), "rule_sql_statement_processes_temp_table_0");
    // The columns have to match the select list of the insert in number and order, because the
    // insert names no columns.
    EXPECT_EQ(processes.columnDefinitions(), "processId BIGINT, clientId INT, parentId BIGINT");
    EXPECT_EQ(processes.insertText(),
              "INSERT INTO rule_sql_statement_processes_temp_table_0 SELECT event_processes.processId, "
              "event_processes.clientId, event_processes.parentId FROM processes AS event_processes "
              "LEFT JOIN modules AS event_modules ON (x) WHERE (event_processes.depth > 3) AND "
              "(event_processes.processId BETWEEN 1 AND 1000)");
    // The temporary table takes the alias event_processes, the same one the real process table has
    // in the first statement. The inner select only finds event ids; the outer one joins back to
    // events to read the full columns.
    const auto& select = dynamic_cast<const rules::BasicRuleSqlStatement&>(statements.at(1));
    EXPECT_EQ(select.text(),
              "SELECT events.eventId, events.process, events.opcode, events.timestamp, events.client FROM events "
              "INNER JOIN (SELECT events.eventId FROM events USE INDEX(process_complex_idx) INNER JOIN "
              "rule_sql_statement_processes_temp_table_0 AS event_processes ON (event_processes.clientId = "
              "events.client) AND (event_processes.processId = events.process)) AS foundEvents ON events.eventId = "
              "foundEvents.eventId");
}

// The operations end up in one condition, joined with OR, and each alternative pairs the opcodes
// of its operation with the condition of that operation.
TEST_F(RuleSqlPlanTest, OperationsFormOneAlternativePerOperationWithItsOpcodes)
{
    auto rule = view();
    rule.allStepsRequired = false;
    rule.processCondition = condition("{p}.depth > 3");
    // DeleteFile is added before CreateProcess, yet the expected text starts with CreateProcess,
    // so the order of the text does not depend on the order of insertion.
    rule.operationConditions.emplace(EOperationType::DeleteFile, condition("events.detailValue = 2"));
    rule.operationConditions.emplace(EOperationType::CreateProcess, condition("events.detailValue = 1"));
    const rules::RuleSqlPlan plan = translate(rule, {}, true);
    ASSERT_EQ(plan.mode(), rules::SqlTranslationMode_Events);
    const auto& parts = plan.eventsParts();
    EXPECT_TRUE(parts.hasOperationConditions);
    EXPECT_TRUE(parts.hasProcessCondition);
    // The process condition reads columns of event_processes, so the events query needs this join.
    // The operation conditions read only events and add none.
    ASSERT_EQ(parts.joins.size(), 1u);
    EXPECT_EQ(parts.joins[0], "LEFT JOIN processes AS event_processes ON (event_processes.clientId = events.client) "
                              "AND (event_processes.processId = events.process)");
    // The OR covers the operations only; the process condition stays an entry of its own. The
    // entries are sorted as text, and "(" sorts before the "e" of "event_processes.depth > 3", so
    // begin() is the operation text. Opcodes are sorted as text too, which puts 201 and 203 before
    // 6.
    ASSERT_EQ(parts.conditions.size(), 2u);
    EXPECT_EQ(*parts.conditions.begin(),
              "(((events.opcode = 1) OR (events.opcode = 201) OR (events.opcode = 203) OR (events.opcode = 6)) AND "
              "(events.detailValue = 1)) OR (((events.opcode = 21) OR (events.opcode = 28)) AND "
              "(events.detailValue = 2))");
}

TEST_F(RuleSqlPlanTest, RulesSQLCannotExpressAreRefusedWithTheirReason)
{
    // One refused rule: shape adds the offending step to a blank view, refusal is the exact
    // message expected, and name tells the cases apart when one fails.
    struct Case
    {
        const char* name;
        std::function<void(rules::RuleSqlView&)> shape;
        std::string refusal;
    };
    // The shapes capture by reference because condition() and step() write to the fixture's table.
    // They add their conditions only when the loop calls them.
    const std::vector<Case> cases = {
        {"all of two operations",
         [&](rules::RuleSqlView& rule) {
             // allStepsRequired is left at its default here, so both operations would have to
             // hold. That combination is what gets refused; the same two operations pass at the
             // end of this test once the flag is false.
             rule.operationConditions.emplace(EOperationType::WriteFile, condition("a"));
             rule.operationConditions.emplace(EOperationType::TruncateFile, condition("a"));
         },
         "Rules with AND operator in <operations> tag are not supported"},
        {"a detection operation",
         [&](rules::RuleSqlView& rule) {
             // With the flag off the AND refusal cannot apply, so the message has to come from the
             // kind of operation.
             rule.allStepsRequired = false;
             rule.operationConditions.emplace(EOperationType::Detection, condition("a"));
         },
         "Rules with detection conditons are not handled right now!"},
        {"an ancestor deeper than the server follows",
         [&](rules::RuleSqlView& rule) { rule.ancestorSteps.push_back(step("{p}.depth > 1", false, 2001)); },
         "Process depth cannot be greater than 2000"},
        {"a property without SQL form",
         [&](rules::RuleSqlView& rule) { rule.processCondition = condition("unsupported"); },
         "FakeSqlCondition::convertToSqlStatements unsupported property"},
    };
    for (const auto& c : cases)
    {
        // A new view for each case keeps the steps of one case out of the next. The table still
        // holds the earlier conditions, which does no harm because nothing in the new view refers
        // to them.
        auto rule = view();
        c.shape(rule);
        EXPECT_EQ(sqltest::refusal([&] { translate(rule, {}, true); }), c.refusal) << c.name;
    }
    // Any number of operations is fine under "or"; the deepest allowed ancestor is fine too.
    auto accepted = view();
    // The counterpart of the refusals: 2000 is the last distance accepted and 2001 the first
    // refused. The helper gives "(accepted)" when the translation raises no refusal.
    accepted.allStepsRequired = false;
    accepted.operationConditions.emplace(EOperationType::WriteFile, condition("a"));
    accepted.operationConditions.emplace(EOperationType::TruncateFile, condition("a"));
    accepted.ancestorSteps.push_back(step("{p}.depth > 1", false, 2000));
    EXPECT_EQ(sqltest::refusal([&] { translate(accepted, {}, true); }), "(accepted)");
}

// Function names are numbered across the whole plan. If an exclusion started again at 0, its
// function would have the same name as one of the rule.
TEST_F(RuleSqlPlanTest, AncestorChecksOfARuleAndItsExclusionsShareOneCounter)
{
    auto rule = view();
    rule.processCondition = condition("{p}.depth > 0");
    // The three steps differ in distance: -1 is open-ended, 3 is limited, and 1 is the parent.
    // Only the first two need a function that walks up the process chain.
    rule.ancestorSteps.push_back(step("{p}.moduleId = 7", false, -1));
    rule.ancestorSteps.push_back(step("{p}.moduleId = 8", true, 3));
    // A parent step is a condition on the parent row, not an ancestor check.
    rule.ancestorSteps.push_back(step("{p}.moduleId = 9", false, 1));
    auto exclusion = view();
    exclusion.ancestorSteps.push_back(step("{p}.moduleId = 10", false, -1));

    const rules::RuleSqlPlan plan = translate(rule, {exclusion}, false);
    ASSERT_TRUE(plan.ancestorChecks().engaged);
    // Three steps give two functions, since the parent step is answered by a join to the parent
    // row.
    ASSERT_EQ(plan.ancestorChecks().functions.size(), 2u);
    EXPECT_EQ(plan.ancestorChecks().functions[0].name, "check_ancestors_test_cond_0");
    EXPECT_EQ(plan.ancestorChecks().functions[1].name, "check_ancestors_test_cond_1");
    EXPECT_TRUE(plan.ancestorChecks().functions[1].unique);
    // Each check passes parentId, so the walk starts at the parent and the process itself is not
    // tested. A result of 1 means that the check holds.
    EXPECT_EQ(plan.ancestorChecks().parts.conditions,
              (std::set<std::string>{"check_ancestors_test_cond_0(event_processes.parentId) = 1",
                                     "check_ancestors_test_cond_1(event_processes.parentId) = 1"}));
    EXPECT_TRUE(plan.processParts().hasParentProcessCondition);
    EXPECT_TRUE(plan.processParts().conditions.contains("parent_event_processes.moduleId = 9"));
    // The exclusion keeps its ancestor checks in its own parts, apart from those of the rule, but
    // its number goes on after the rule's 0 and 1.
    ASSERT_EQ(plan.exclusionParts().size(), 1u);
    ASSERT_TRUE(plan.exclusionParts()[0].ancestorChecks.has_value());
    EXPECT_EQ(plan.exclusionParts()[0].ancestorChecks->functions.at(0).name, "check_ancestors_test_cond_2");

    // The function of a check "at any depth" is given the deepest chain the server follows.
    const auto built = plan.buildStatements(context);
    const auto& statements = statementsOf(built);
    // The functions come right after the first temporary table, because they must exist before a
    // statement calls them. Casting a pointer gives null on a mismatch, so the next line can
    // report it instead of throwing.
    const auto* functions = dynamic_cast<const rules::CreateFunctionsSqlStatement*>(&statements.at(1));
    ASSERT_NE(functions, nullptr);
    // Only the two functions of the rule are in this statement; the one of the exclusion is not
    // among them.
    ASSERT_EQ(functions->functions().size(), 2u);
    EXPECT_NE(functions->functions()[0].creation.text.find("level <= GREATEST(2000, 1)"), std::string::npos);
    // The distance of 3 goes into the text as the limit of the walk, and the unique flag appears
    // as the 1 compared with 1.
    EXPECT_NE(functions->functions()[1].creation.text.find("level <= GREATEST(3, 1)"), std::string::npos);
    EXPECT_NE(functions->functions()[1].creation.text.find("IF 1 = 1 THEN"), std::string::npos);
}

// A plain exclusion can be negated in place as one more filtering step. One with ancestor checks
// first collects its own events and is then subtracted as a set.
TEST_F(RuleSqlPlanTest, ExclusionsBecomeNegatedStepsOrAnExcludedSetWhenTheyCheckAncestors)
{
    auto rule = view();
    rule.allStepsRequired = false;
    rule.operationConditions.emplace(EOperationType::DeleteFile, condition("events.detailValue = 2"));
    auto plain = view();
    plain.processCondition = condition("{p}.depth = 1");
    auto withAncestors = view();
    // This exclusion has two steps, and they end up in different statements: the depth condition
    // has no place in the final text checked below, which filters the collected exclusion events
    // by the ancestor function only.
    withAncestors.processCondition = condition("{p}.depth = 2");
    withAncestors.ancestorSteps.push_back(step("{p}.moduleId = 5", false, -1));
    auto empty = view();

    const rules::RuleSqlPlan plan = translate(rule, {plain, withAncestors, empty}, true);
    const auto built = plan.buildStatements(context);
    const auto& statements = statementsOf(built);
    // rule events -> plain exclusion (negated) -> exclusion events -> its functions -> ancestor filter
    // closed into "NOT IN" -> final selection; the empty exclusion adds nothing.
    ASSERT_EQ(statements.size(), 5u);
    const auto& ruleStep = dynamic_cast<const rules::CreateTempTableSqlStatement&>(statements.at(0));
    EXPECT_EQ(ruleStep.tableName(), "rule_sql_statement_events_temp_table_0");
    // Each step of the rule reads the table of the step before it and fills the next one, so the
    // suffix goes from 0 to 1. For a row whose depth is NULL, "depth = 1" is NULL as well; IS NOT
    // TRUE turns that into true and the event stays.
    const auto& negated = dynamic_cast<const rules::CreateTempTableSqlStatement&>(statements.at(1));
    EXPECT_EQ(negated.tableName(), "rule_sql_statement_events_temp_table_1");
    EXPECT_NE(negated.insertText().find("INNER JOIN rule_sql_statement_events_temp_table_0 AS temp_events ON "
                                        "(temp_events.eventId = events.eventId)"),
              std::string::npos);
    // NULL columns keep their rows: the negation is "IS NOT TRUE", not "NOT".
    EXPECT_NE(negated.insertText().find("WHERE ((event_processes.depth = 1)) IS NOT TRUE"), std::string::npos);
    // Exclusion tables have a name and a counter of their own, so this one is 0 again although two
    // event tables already exist.
    const auto& exclusionEvents = dynamic_cast<const rules::CreateTempTableSqlStatement&>(statements.at(2));
    EXPECT_EQ(exclusionEvents.tableName(), "rule_sql_statement_events_exclusion_temp_table_0");
    // The function has to be created before the final selection, whose subquery calls it.
    EXPECT_NE(dynamic_cast<const rules::CreateFunctionsSqlStatement*>(&statements.at(3)), nullptr);
    // Selects from the last table of the rule's chain, table 1, so the negated exclusion has
    // already been applied when the set is subtracted.
    const auto& final = dynamic_cast<const rules::BasicRuleSqlStatement&>(statements.at(4));
    // The rendering keeps the blank of the join list even when there is no join.
    EXPECT_NE(final.text().find("FROM rule_sql_statement_events_temp_table_1  WHERE "
                                "(rule_sql_statement_events_temp_table_1.eventId NOT IN (SELECT "
                                "rule_sql_statement_events_exclusion_temp_table_0.eventId FROM "
                                "rule_sql_statement_events_exclusion_temp_table_0 INNER JOIN processes AS "
                                "event_processes ON (event_processes.processId = "
                                "rule_sql_statement_events_exclusion_temp_table_0.process) WHERE "
                                "(check_ancestors_test_cond_0(event_processes.parentId) = 1)))"),
              std::string::npos)
        << final.text();
}

// The same narrowing calls write different columns depending on whether the plan starts from
// processes or from events.
TEST_F(RuleSqlPlanTest, NarrowingFollowsThePlanMode)
{
    auto processRule = view();
    processRule.processCondition = condition("{p}.depth > 3");
    auto eventRule = view();
    eventRule.operationConditions.emplace(EOperationType::DeleteFile, condition("events.detailValue = 2"));

    rules::RuleSqlPlan processes = translate(processRule, {}, false);
    // Each call changes the plan and returns it, which allows the chain. In this mode the range
    // applies to processId.
    processes.limitProcessIds(5, 9).limitToClient(3).excludeRemovedClients().limitToSearchAccess(12);
    EXPECT_EQ(
        processes.processParts().conditions,
        (std::set<std::string>{"background_task_search_access.bgts_taskId = 12", "event_processes.clientId = 3",
                               "event_processes.clientId NOT IN (SELECT client_id FROM clients WHERE removed = 1)",
                               "event_processes.depth > 3", "event_processes.processId BETWEEN 5 AND 9"}));
    // The condition on bgts_taskId needs this join. The join is LEFT, but a process without access
    // has NULL there, so the WHERE still drops it.
    EXPECT_EQ(processes.processParts().joins.back(),
              "LEFT JOIN background_task_search_access ON (background_task_search_access.bgts_groupId = "
              "event_processes.clientId)");

    rules::RuleSqlPlan events = translate(eventRule, {}, true);
    // In events mode limitProcessIds limits eventId, despite its name. The time limits are whole
    // seconds scaled to ticks, 60 seconds apart, and give 22:13:20 and 22:14:20 in the text, with
    // both ends included.
    events.limitProcessIds(5, 9)
        .excludeProcessEventOpcodes()
        .limitToClientsIn("scope_t")
        .limitTimeRange(utils::TimePoint(utils::Ticks(1'700'000'000LL * utils::kTicksPerSecond)),
                        utils::TimePoint(utils::Ticks(1'700'000'060LL * utils::kTicksPerSecond)))
        .collapseToFirstEventPerProcess();
    const auto& conditions = events.eventsParts().conditions;
    EXPECT_TRUE(conditions.contains("events.eventId BETWEEN 5 AND 9"));
    EXPECT_TRUE(conditions.contains("events.opcode NOT IN (1, 2, 3, 4)"));
    EXPECT_TRUE(conditions.contains("events.client IN (SELECT groupId FROM scope_t)"));
    EXPECT_TRUE(conditions.contains("events.timestamp BETWEEN '2023-11-14 22:13:20' AND '2023-11-14 22:14:20'"));
    // With no exclusions and no ancestor checks the plan needs no temporary table, so the final
    // selection is the first statement.
    const auto built = events.buildStatements(context);
    const auto& final = dynamic_cast<const rules::BasicRuleSqlStatement&>(statementsOf(built).at(0));
    // The first event of a process is the one with the lowest id: if one process has events 5, 7
    // and 9, only 5 is left.
    EXPECT_NE(final.text().find("(SELECT MIN(events.eventId) AS eventId FROM events "), std::string::npos);
    EXPECT_NE(final.text().find(" GROUP BY events.process) AS foundEvents"), std::string::npos);
}

TEST_F(RuleSqlPlanTest, StatementListsWithoutStatementsSelectNothing)
{
    // The connection passed below is null, so any attempt to run something on it would show up at
    // once. The result is false and the row list stays as it was.
    rules::MultipleSqlStatements none;
    std::vector<sql_common::BasicEventInfo> rows;
    // Neither the connection nor the event search is reached: an empty list answers before it would run anything.
    vqtest::FakeEventSearchData events;
    EXPECT_FALSE(none.execute(nullptr, events, rows));
    EXPECT_TRUE(events.script.calls().empty());
    EXPECT_TRUE(rows.empty());
    // 7 is neither of the modes used above. The plan then builds nothing and returns null, so a
    // caller has to check the pointer before using it.
    rules::RuleSqlPlan unknownMode(reporter, 7);
    EXPECT_EQ(unknownMode.buildStatements(context), nullptr);
}

}  // namespace
