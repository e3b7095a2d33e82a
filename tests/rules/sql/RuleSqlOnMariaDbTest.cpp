// Rules run over stored events in MariaDB: the statements built from a plan select exactly the events
// the rule, its ancestors and its exclusions say, on the shipped schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/access/DataAccessCore.h"
#include "db/access/DataAreas.h"
#include "db/access/IEventSearchData.h"
#include "rules/sql/IRuleSqlStatement.h"
#include "rules/sql/RuleSqlTranslation.h"
#include "support/ShippedDataAccess.h"
#include "tests/rules/sql/FakeSqlCondition.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

namespace
{

using rules::EOperationType;
using Ids = std::vector<std::int64_t>;

// Works on a small fixed set of processes and events written once for the suite. A test describes
// a rule as a RuleSqlView whose conditions are plain SQL texts, and run() takes it through plan
// and statements to the ids found. The rule parser and the real conditions stay out of it, so a
// failure points at how the parts are combined.
class RuleSqlOnMariaDbTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shipped = std::make_unique<vqtest::ShippedDataAccess>("rulesqlrun");
        // Computer 1: 1 <- 2 <- 3 <- 4 and 1 <- 5; computer 2: 6 alone. Modules 100, 200, 200, 300, 300, 300.
        insertProcess(1, std::nullopt, 100, 1, 0);
        // Parents are inserted before their children, and the last argument is the number of
        // ancestors.
        insertProcess(2, 1, 200, 1, 1);
        insertProcess(3, 2, 200, 1, 2);
        insertProcess(4, 3, 300, 1, 3);
        insertProcess(5, 1, 300, 1, 1);
        insertProcess(6, std::nullopt, 300, 2, 0);
        // Deletions (opcode 21) and a write (25); the detail value stands for what the operations compare.
        insertEvent(10, 4, 1, 21, "2");
        // The only event that is not a deletion: process and ancestor rules find it, rules on
        // deletions must not.
        insertEvent(11, 4, 1, 25, "NULL");
        insertEvent(12, 5, 1, 21, "NULL");
        insertEvent(13, 6, 2, 21, "2");
        insertEvent(14, 3, 1, 21, "7");
        // A second deletion by process 4 with the same detail value as event 10, so that
        // collapsing to one event per process has something to drop.
        insertEvent(15, 4, 1, 21, "2");
    }

    static void TearDownTestSuite() { shipped.reset(); }

    // The depth is not derived from the parent, so the caller has to pass one that fits the chain.
    static void insertProcess(std::int64_t id, std::optional<std::int64_t> parent, std::int64_t module,
                              std::int32_t client, std::int32_t depth)
    {
        shipped->query(fmt::format("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, "
                                   "ownerId, depth, cmdLineId, p_last_used) VALUES ({}, {}, {}, {}, '2026-01-01', {}, "
                                   "1, {}, 1, '2026-01-01')",
                                   id, id * 10, module, client, parent ? std::to_string(*parent) : "NULL", depth));
    }

    // The detail value is pasted in as SQL, which lets "NULL" store a null and "2" a number.
    static void insertEvent(std::int64_t id, std::int64_t process, std::int32_t client, int opcode,
                            const char* detailValue)
    {
        shipped->query(fmt::format("INSERT INTO events (eventId, client, timestamp, opcode, detailValue, process) "
                                   "VALUES ({}, {}, '2026-01-02 03:04:05', {}, {}, {})",
                                   id, client, opcode, detailValue, process));
    }

    // Appends a condition and returns its position in the table, which is how rule views refer to
    // it.
    rules::ConditionId condition(std::string text)
    {
        table.push_back(std::make_unique<sqltest::FakeSqlCondition>(std::move(text)));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }

    // The view points at the fixture's table and does not copy it, so conditions added after this
    // call are visible to it too.
    rules::RuleSqlView view()
    {
        rules::RuleSqlView rule;
        rule.conditions = &table;
        rule.allStepsRequired = false;
        return rule;
    }

    // A rule on file deletions only: even with a condition that holds for each stored event, such
    // as events.opcode > 0, the write event 11 is not selected.
    rules::RuleSqlView deletions(const char* text)
    {
        auto rule = view();
        rule.operationConditions.emplace(EOperationType::DeleteFile, condition(text));
        return rule;
    }

    // The plan of the rule, narrowed to the whole id space, run once; the matching event ids in order.
    Ids run(const rules::RuleSqlView& rule, const std::vector<rules::RuleSqlView>& exclusions, bool collapse = false)
    {
        auto dataAccess = shipped->create(1);
        auto connection = dataAccess.core().getConnection();
        sqltest::TestSqlContext context(shipped->statementsHandler(), *connection);
        rules::RuleSqlPlan plan =
            rules::translateRuleToSql(rule, exclusions, context, shipped->log, !rule.operationConditions.empty());
        // Collapsing and limiting change the plan, so both come before the statements are built
        // from it.
        if (collapse)
            plan.collapseToFirstEventPerProcess();
        plan.limitProcessIds(1, 1000);
        auto statement = plan.buildStatements(context);
        std::vector<sql_common::BasicEventInfo> rows;
        EXPECT_TRUE(statement->execute(connection, *dataAccess.area<da::IEventSearchData>(), rows));
        Ids ids;
        for (const auto& row : rows)
            ids.push_back(row.eventId);
        // Sorted because the tests compare ordered lists. Duplicates are kept, so an event
        // returned twice makes the comparison fail.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    static std::unique_ptr<vqtest::ShippedDataAccess> shipped;
    // New for each test, as the test framework builds a new fixture object each time, so condition
    // ids start at 0 again.
    rules::ConditionTable table;
};

std::unique_ptr<vqtest::ShippedDataAccess> RuleSqlOnMariaDbTest::shipped;

TEST_F(RuleSqlOnMariaDbTest, ProcessParentAndOperationPartsSelectTheirEvents)
{
    auto processRule = view();
    // Processes 4, 5 and 6 run module 300. Without an operation condition all their events count,
    // including the write 11.
    processRule.processCondition = condition("{p}.moduleId = 300");
    EXPECT_EQ(run(processRule, {}), (Ids{10, 11, 12, 13, 15}));

    auto parentRule = view();
    // Distance 1 means the direct parent. Processes 3 and 4 have a parent with module 200, which
    // gives event 14 and events 10, 11 and 15.
    parentRule.ancestorSteps.push_back({static_cast<std::int32_t>(condition("{p}.moduleId = 200")), false, 1});
    EXPECT_EQ(run(parentRule, {}), (Ids{10, 11, 14, 15}));

    EXPECT_EQ(run(deletions("events.detailValue = 2"), {}), (Ids{10, 13, 15}));
    // Events 10 and 15 both belong to process 4, and collapsing keeps the first.
    EXPECT_EQ(run(deletions("events.detailValue = 2"), {}, true), (Ids{10, 13}));

    // The rows come back with the columns of the stored events.
    auto dataAccess = shipped->create(1);
    const std::vector<sql_common::BasicEventInfo> rows =
        dataAccess.area<da::IEventSearchData>()->getEventsMatchingQuery(
            "SELECT events.eventId, events.process, events.opcode, events.timestamp, events.client FROM events "
            "WHERE events.eventId = 13");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].process, 6);
    EXPECT_EQ(rows[0].opcode, 21);
    EXPECT_EQ(rows[0].client, 2);
    // The stored 2026-01-02 03:04:05 read as UTC, in seconds since 1970 and scaled to clock ticks.
    EXPECT_EQ(rows[0].timestamp.time_since_epoch().count(), 1'767'323'045LL * utils::kTicksPerSecond);
}

TEST_F(RuleSqlOnMariaDbTest, AncestorChecksFollowTheChainWithinTheirDepth)
{
    struct Case
    {
        const char* name;
        // How many levels up the check may look; -1 sets no limit.
        std::int32_t distance;
        // Neighbouring ancestors with the same module count as one level: 3 and 2 both run module
        // 200, so process 1 is the second level above process 4 and a distance of two reaches it.
        bool unique;
        Ids expected;
    };
    // Process 4 has module 100 three levels up (3 and 2 run module 200); process 5 has it as parent.
    const std::vector<Case> cases = {
        {"any depth", -1, false, {10, 11, 12, 15}},
        {"two levels", 2, false, {12}},
        {"two levels skipping the same executable", 2, true, {10, 11, 12, 15}},
        {"three levels", 3, false, {10, 11, 12, 15}},
    };
    // Event 13 is in none of the results, because process 6 runs module 300 but has no parent.
    for (const auto& c : cases)
    {
        auto rule = view();
        rule.processCondition = condition("{p}.moduleId = 300");
        rule.ancestorSteps.push_back(
            {static_cast<std::int32_t>(condition("{p}.moduleId = 100")), c.unique, c.distance});
        EXPECT_EQ(run(rule, {}), c.expected) << c.name;
    }
}

TEST_F(RuleSqlOnMariaDbTest, ExclusionsRemoveTheirMatchesAndKeepRowsWithUnknownValues)
{
    // Event 12 has no detail value: an exclusion comparing it does not match, so the rule's match stays.
    auto exclusion = view();
    exclusion.operationConditions.emplace(EOperationType::DeleteFile, condition("events.detailValue = 7"));
    // Only event 14 has the value 7 and goes. In SQL, NOT (NULL = 7) is itself NULL, so a bare
    // negation would lose event 12 as well.
    EXPECT_EQ(run(deletions("events.opcode > 0"), {exclusion}), (Ids{10, 12, 13, 15}));

    auto byComputer = view();
    // Takes away event 13, the one match on computer 2.
    byComputer.processCondition = condition("{p}.clientId = 2");
    EXPECT_EQ(run(deletions("events.detailValue = 2"), {byComputer}), (Ids{10, 15}));

    // An exclusion with an ancestor check removes what it matches as a set.
    auto byAncestor = view();
    // Matches processes 4 and 5, which removes events 10, 12 and 15. Event 13 stays because
    // process 6 has no ancestor, and 14 because process 3 runs module 200.
    byAncestor.processCondition = condition("{p}.moduleId = 300");
    byAncestor.ancestorSteps.push_back({static_cast<std::int32_t>(condition("{p}.moduleId = 100")), false, -1});
    EXPECT_EQ(run(deletions("events.opcode > 0"), {byAncestor}), (Ids{13, 14}));

    // The helper functions are gone once the statements are.
    EXPECT_EQ(shipped->query("SELECT COUNT(*) FROM information_schema.routines WHERE routine_schema = DATABASE() "
                             "AND routine_name LIKE 'check_ancestors_%'"),
              "0\n");
}

}  // namespace
