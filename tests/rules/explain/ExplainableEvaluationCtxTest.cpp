/*
 * Checks a context that wraps another evaluation context, forwards calls to it and turns what each
 * condition gave into indented text. The fixture holds a three-entry condition table, a property
 * provider and a process, while a fake inner context produces the results. A test wraps the inner
 * context, selects a process, evaluates conditions by id, flushes the open section and then reads
 * the text. The wrapper is also passed as the outer context of its own evaluate calls, so that the
 * children of a composite condition come back through it and are recorded too.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "events/model/ProcessInfo.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/explain/ExplainableEvaluationCtx.h"
#include "tests/rules/conditions/FakePropertiesProvider.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::PrefixedPath;
using events::ProcessInfo;

namespace
{

using rules::EComparisonOperator;
using IntegerIs = rules::PropertyComparator<rules::PT_Integer, EComparisonOperator::Is>;

class ExplainableEvaluationCtxTest : public ::testing::Test
{
protected:
    // The provider holds 5 for property 0, so the comparison with 5 gives True and the one with 7
    // gives False. The LogicalAnd therefore has to run both children before it is False, which
    // gives the tests a full nested record. Ids are positions in the table, so the order of the
    // push_back calls must stay.
    ExplainableEvaluationCtxTest()
    {
        provider.set<rules::PT_Integer>(0, 5);
        table.push_back(std::make_unique<IntegerIs>(&provider, 0, 5));                                // 0: true
        table.push_back(std::make_unique<IntegerIs>(&provider, 0, 7));                                // 1: false
        table.push_back(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{0, 1}));  // 2
        process->imagePath = PrefixedPath(0, u"c:\\windows\\cmd.exe");
        // The inner context runs the conditions through this pointer. Tests that set it to null
        // get the prepared entries of inner.results instead.
        inner.table = &table;
    }

    // Text without a current value, as expected for the LogicalAnd and for a condition whose
    // evaluation threw.
    std::u16string describe(rules::ConditionId id) const { return table[id]->describe(std::nullopt); }
    // Reads the value the provider holds now, not the one that was recorded. The two agree because
    // no test changes the value after the constructor.
    std::u16string describeWithValue(rules::ConditionId id) const
    {
        return table[id]->describe(table[id]->currentValueText());
    }

    vqtest::FakePropertiesProvider provider{u"Component", {{u"Count", rules::PT_Integer}}};
    rules::ConditionTable table;
    std::shared_ptr<ProcessInfo> process = std::make_shared<ProcessInfo>();
    rulestest::FakeEvaluationCtx inner;
};

TEST_F(ExplainableEvaluationCtxTest, ProcessSectionWithNestedRecordsInCompletionOrder)
{
    rules::ExplainableEvaluationCtx explaining(inner, table);
    ASSERT_TRUE(explaining.selectProcess(&process));
    const rules::ConditionResult result = explaining.evaluateCached(explaining, 2);
    EXPECT_EQ(result.value, rules::ConditionValue::False);
    // One cached call on the wrapper makes one on the inner context; the two children do not add
    // to this count.
    EXPECT_EQ(inner.cachedEvaluations, 1);

    const auto& records = explaining.records();
    ASSERT_EQ(records.size(), 3u);
    // Records stand in the order in which evaluation began, parent before children. The numbers 2,
    // 0, 1 are here both the condition ids and the order in which the conditions finish.
    EXPECT_EQ(records[0].sequence, 2);
    EXPECT_EQ(records[1].sequence, 0);
    EXPECT_EQ(records[2].sequence, 1);
    // The children form a half-open range of the record list: [1, 3) means records 1 and 2.
    EXPECT_EQ(records[0].firstChild, 1);
    EXPECT_EQ(records[0].childrenEnd, 3);
    EXPECT_EQ(records[1].depth, 2);
    explaining.flushSection();

    // The heading takes only the file name from the image path, and the closing line repeats the
    // result of the outermost condition. Each nesting level adds two spaces.
    const std::u16string expected = u"  Process[cmd.exe]: {\n    " + describe(2) + u"(2) {\n      " +
                                    describeWithValue(0) + u"(0) = True,\n      " + describeWithValue(1) +
                                    u"(1) = False,\n    } = False,\n" + u"  } = False\n";
    EXPECT_EQ(explaining.text(), expected);
    EXPECT_TRUE(explaining.records().empty());
}

TEST_F(ExplainableEvaluationCtxTest, ProcessConditionsBindTheirProviderForTheValueShown)
{
    // The result comes from the cache of the real context: the comparator itself does not run.
    inner.table = nullptr;
    inner.results[0] = {rules::ConditionValue::True, true};
    provider.bindAnswer = true;
    rules::ExplainableEvaluationCtx explaining(inner, table);
    explaining.selectProcess(&process);
    explaining.evaluateCached(explaining, 0);
    // The comparator does not run here, so this one bind comes from the wrapper, which needs the
    // provider bound to show a current value.
    EXPECT_EQ(provider.bindCalls, 1);
    EXPECT_TRUE(provider.bound);
    ASSERT_TRUE(explaining.records()[0].currentValue);
    EXPECT_EQ(*explaining.records()[0].currentValue, *table[0]->currentValueText());

    // Plain evaluations bind nothing of their own.
    explaining.evaluate(explaining, 0);
    EXPECT_EQ(provider.bindCalls, 1);
}

TEST_F(ExplainableEvaluationCtxTest, SectionsFollowTheScopesAndOnlyTheFirstOutermostRecordIsPrinted)
{
    rules::ExplainableEvaluationCtx explaining(inner, table);
    inner.operation = rules::EOperationType::LoadDLL;
    ASSERT_TRUE(explaining.selectOperationProcess(&process));
    explaining.evaluate(explaining, 0);
    explaining.evaluate(explaining, 1);  // a second outermost evaluation is not shown
    // A scope without a process, or without evaluations, writes nothing.
    auto parentless = std::make_shared<ProcessInfo>();
    // selectParent() is given the child, not the parent. This process has no parent set, so the
    // scope is without a process and even the evaluation made in it leaves no text.
    explaining.selectParent(&parentless);
    explaining.evaluate(explaining, 0);
    explaining.selectProcess(&process);
    explaining.flushSection();
    // The closing True belongs to id 0. The False that id 1 gave afterwards in the same section
    // changes neither the lines nor the result.
    EXPECT_EQ(explaining.text(), u"  LoadDLL[cmd.exe]: {\n    " + describeWithValue(0) + u"(0) = True,\n  } = True\n");
}

TEST_F(ExplainableEvaluationCtxTest, SectionNamesOfAncestorsAndUnknownOperations)
{
    auto grandParent = std::make_shared<ProcessInfo>();
    grandParent->imagePath = PrefixedPath(0, u"c:\\a\\explorer.exe");
    auto parent = std::make_shared<ProcessInfo>();
    parent->parent = grandParent;
    process->parent = parent;
    // An Unknown condition value is printed as "Fail", not as "Unknown".
    inner.results[0] = {rules::ConditionValue::Unknown, true};
    inner.table = nullptr;

    rules::ExplainableEvaluationCtx explaining(inner, table);
    explaining.selectProcess(&process);
    // Each call goes one step up from the selected process: first to parent, then to grandParent,
    // hence "#2" in the heading. The argument of the second call adds "(unique)". Nothing is
    // evaluated at the first ancestor, so it gets no section.
    explaining.selectNextAncestor(false);
    explaining.selectNextAncestor(true);
    explaining.evaluate(explaining, 0);
    // This operation has no name of its own, so the heading falls back to "Unknown". It is set
    // before the scope is selected.
    inner.operation = rules::EOperationType::InvalidOperation;
    explaining.selectOperationProcess(&process);
    explaining.evaluate(explaining, 0);
    explaining.flushSection();
    const std::u16string line = describeWithValue(0) + u"(0) = Fail,\n";
    EXPECT_EQ(explaining.text(), u"  Ancestor#2(unique)[explorer.exe]: {\n    " + line + u"  } = Fail\n" +
                                     u"  Unknown[cmd.exe]: {\n    " + line + u"  } = Fail\n");
}

TEST_F(ExplainableEvaluationCtxTest, ForwardsEverythingElse)
{
    // The inner fields are filled after the wrapper is built, so its getters must ask the inner
    // context on every call; values copied in the constructor would fail here.
    rules::ExplainableEvaluationCtx explaining(inner, table);
    inner.process = process.get();
    inner.level = 4;
    inner.distance = 2;
    inner.processScope = true;
    inner.shortCircuit = true;
    EXPECT_EQ(explaining.currentProcess(), process.get());
    EXPECT_EQ(explaining.remainingProcesses(), 4u);
    EXPECT_EQ(explaining.depth(), 2u);
    EXPECT_TRUE(explaining.hasProcessLevel());
    EXPECT_TRUE(explaining.canShortCircuit());
    EXPECT_EQ(explaining.operationType(), inner.operation);
    EXPECT_EQ(explaining.conditionName(3), inner.conditionName(3));
}

// Fails the evaluation of one condition id.
class ThrowingEvaluationCtx : public rulestest::FakeEvaluationCtx
{
public:
    rules::ConditionResult evaluate(IConditionEvaluationCtx& outer, std::uint32_t index) override
    {
        // Id 1 is the second child of the LogicalAnd, so id 0 has already finished when the
        // exception passes through the open parent.
        if (index == 1)
            throw std::runtime_error("evaluation failed");
        return FakeEvaluationCtx::evaluate(outer, index);
    }
};

TEST_F(ExplainableEvaluationCtxTest, AFailedEvaluationLeavesAPrintableSection)
{
    ThrowingEvaluationCtx throwing;
    throwing.table = &table;
    rules::ExplainableEvaluationCtx explaining(throwing, table);
    explaining.selectProcess(&process);
    // The exception must reach the caller unchanged. Ids 1 and 2 never get a result and print as
    // "Uninit", while id 0 keeps its True.
    EXPECT_THROW(explaining.evaluate(explaining, 2), std::runtime_error);
    explaining.flushSection();
    EXPECT_EQ(explaining.text(), u"  Process[cmd.exe]: {\n    " + describe(2) + u"(2) {\n      " +
                                     describeWithValue(0) + u"(0) = True,\n      " + describe(1) +
                                     u"(1) = Uninit,\n    } = Uninit,\n" + u"  } = Uninit\n");
}

TEST(ExplanationResultWordTest, Words)
{
    EXPECT_EQ(rules::explanationResultWord(0), u"False");
    EXPECT_EQ(rules::explanationResultWord(1), u"True");
    EXPECT_EQ(rules::explanationResultWord(2), u"Fail");
    EXPECT_EQ(rules::explanationResultWord(3), u"Uninit");
    // A number without a word of its own gives "Unknown"; the condition value Unknown is number 2
    // and reads "Fail".
    EXPECT_EQ(rules::explanationResultWord(9), u"Unknown");
}

}  // namespace
