/*
 * Checks the SQL text that the small joining helpers produce, without a database. Conditions are
 * joined from sets, so their order is that of the text and repeats vanish. Join clauses come from
 * a builder that collects ON conditions, and join lists are vectors that keep the order of
 * addition. The comparisons are exact, so a changed blank or bracket fails here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/sql/SqlConditionsJoin.h"
#include "rules/sql/SqlJoinBuilder.h"

namespace
{

TEST(SqlConditionsJoinTest, JoinsInSetOrderWithEachTermInParentheses)
{
    // No conditions give an empty text, not "()", so a caller can tell that no WHERE is needed.
    EXPECT_EQ(sql_common::joinConditionsAnd({}), "");
    EXPECT_EQ(rules::joinSqlOrConditions({}), "");
    EXPECT_EQ(sql_common::joinConditionsAnd({"b", "a"}), "(a) AND (b)");
    EXPECT_EQ(rules::joinSqlOrConditions({"x = 1"}), "(x = 1)");
    EXPECT_EQ(rules::joinSqlOrConditions({"c", "a", "b", "a"}), "(a) OR (b) OR (c)");
}

TEST(SqlJoinBuilderTest, SharedJoinTexts)
{
    EXPECT_EQ(rules::eventProcessJoin("processes", rules::ESqlJoinType::Left),
              "LEFT JOIN processes AS event_processes ON (event_processes.clientId = events.client) AND "
              "(event_processes.processId = events.process)");
    // Only the table name changes; the alias stays event_processes, so conditions written for the
    // process table also fit a temporary one.
    EXPECT_EQ(rules::eventProcessJoin("rule_matching_7_tmp", rules::ESqlJoinType::Inner),
              "INNER JOIN rule_matching_7_tmp AS event_processes ON (event_processes.clientId = events.client) AND "
              "(event_processes.processId = events.process)");
    EXPECT_EQ(rules::parentProcessJoin(), "LEFT JOIN processes AS parent_event_processes ON "
                                          "(parent_event_processes.processId = event_processes.parentId)");
    EXPECT_EQ(rules::targetProcessJoin(), "LEFT JOIN processes AS event_target_processes ON "
                                          "(event_target_processes.processId = events.targetProcess)");
    EXPECT_EQ(rules::additionalModuleJoin(),
              "LEFT JOIN events_additional_module ON (events_additional_module.eventId = events.eventId)");
    // Built once: later calls hand out the same text.
    EXPECT_EQ(&rules::parentProcessJoin(), &rules::parentProcessJoin());
}

// Repeating the same ON condition adds it once.
TEST(SqlJoinBuilderTest, OnConditionsAreDistinctAndUseTheAliasInForce)
{
    const std::string join = rules::SqlJoinBuilder("events", rules::ESqlJoinType::Inner)
                                 .alias("temp_events")
                                 .on("eventId", "events.eventId")
                                 .on("eventId", "events.eventId")
                                 .build();
    EXPECT_EQ(join, "INNER JOIN events AS temp_events ON (temp_events.eventId = events.eventId)");

    // The qualifier is fixed when on() is called: "a" comes before the alias and keeps t, "b"
    // comes after it and gets u.
    const std::string before =
        rules::SqlJoinBuilder("t", rules::ESqlJoinType::Left).on("a", "1").alias("u").on("b", "2").build();
    EXPECT_EQ(before, "LEFT JOIN t AS u ON (t.a = 1) AND (u.b = 2)");
}

TEST(SqlJoinBuilderTest, AddJoinKeepsFirstAdditionOrderWithoutRepeats)
{
    std::vector<std::string> joins;
    const std::string process = rules::eventProcessJoin("processes", rules::ESqlJoinType::Left);
    rules::addJoin(joins, process);
    rules::addJoin(joins, process);
    rules::addJoin(joins, rules::parentProcessJoin());
    // Adding the first join again must not move it behind the parent join, whose ON clause refers
    // to event_processes.
    rules::addJoin(joins, process);
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[0], process);
    EXPECT_EQ(joins[1], rules::parentProcessJoin());
}

}  // namespace
