/*
 * Checks how a table of compiled rule conditions behaves when it is moved from, reused and asked
 * whether it holds anything. One helper builds a filled table from two condition numbers, so the
 * tests can tell by the numbers which table the contents came from.
 */
#include "rules/model/OperationConditionTable.h"

#include <gtest/gtest.h>

namespace
{

using rules::OperationConditionTable;

// compiledTable(10, 20) gives process condition 10, ancestor condition 11 and condition 20 in
// operation lists 0 and 3. The step mask 0b110 joins the two entries' masks, 0b10 and 0b100.
OperationConditionTable compiledTable(std::int32_t processCondition, std::int32_t writeCondition)
{
    OperationConditionTable table;
    table.processCondition = processCondition;
    table.ancestorSteps.push_back({processCondition + 1, true, 2});
    table.operationLists[0].push_back({writeCondition, 0b10});
    table.operationLists[3].push_back({writeCondition, 0b100});
    table.stepMask = 0b110;
    table.allStepsRequired = false;
    return table;
}

TEST(OperationConditionTable, AssigningOverATableTakesTheOtherOverAndEmptiesIt)
{
    OperationConditionTable target = compiledTable(1, 2);
    OperationConditionTable source = compiledTable(10, 20);

    target = std::move(source);

    // Reading the source after the move is intended: the assignment promises an empty table, not
    // just some valid state. The target's old conditions 1 and 2 must be gone as well.
    EXPECT_TRUE(source.empty());
    EXPECT_FALSE(source.hasProcessPart());
    EXPECT_EQ(target.processCondition, 10);
    ASSERT_EQ(target.ancestorSteps.size(), 1u);
    EXPECT_EQ(target.ancestorSteps[0], (OperationConditionTable::AncestorStep{11, true, 2}));
    ASSERT_EQ(target.operationLists[0].size(), 1u);
    EXPECT_EQ(target.operationLists[0][0].condition, 20);
    ASSERT_EQ(target.operationLists[3].size(), 1u);
    EXPECT_EQ(target.stepMask, 0b110u);
    EXPECT_FALSE(target.allStepsRequired);

    // Emptied tables are usable again, as the engine's scratch table is.
    source = compiledTable(5, 6);
    EXPECT_EQ(source.processCondition, 5);
    target = std::move(target);
    // Assigning a table to itself must keep its contents, although a move normally empties the
    // source.
    EXPECT_EQ(target.processCondition, 10);
}

TEST(OperationConditionTable, ProcessPartAndEmptiness)
{
    struct Case
    {
        const char* what;
        std::int32_t processCondition;
        std::vector<std::int32_t> ancestorConditions;
        bool operation;
        bool processPart;
        bool empty;
    };
    // Condition -1 stands for none, while 0 is a real condition. An ancestor step with -1 makes
    // the table non-empty but gives it no process part; one ancestor with a real condition, such
    // as 7, is enough for that. An operation entry alone makes the table non-empty too, again
    // without a process part.
    const Case cases[] = {
        {"fresh", -1, {}, false, false, true},
        {"process", 0, {}, false, true, false},
        {"ancestors without conditions", -1, {-1}, false, false, false},
        {"ancestor", -1, {-1, 7}, false, true, false},
        {"operation only", -1, {}, true, false, false},
    };
    for (const auto& c : cases)
    {
        OperationConditionTable table;
        table.processCondition = c.processCondition;
        for (auto condition : c.ancestorConditions)
            table.ancestorSteps.push_back({condition, false, -1});
        if (c.operation)
            table.operationLists[45].push_back({3, 0});
        EXPECT_EQ(table.hasProcessPart(), c.processPart) << c.what;
        EXPECT_EQ(table.empty(), c.empty) << c.what;
    }
}

}  // namespace
