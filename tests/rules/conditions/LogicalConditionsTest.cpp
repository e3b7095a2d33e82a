#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeConditionContext.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/LogicalNot.h"
#include "rules/conditions/LogicalOr.h"
#include "rules/conditions/True.h"

namespace
{

using rules::ConditionResult;
using rules::ConditionValue;

constexpr ConditionValue F = ConditionValue::False;
constexpr ConditionValue T = ConditionValue::True;
constexpr ConditionValue U = ConditionValue::Unknown;

// A leaf with a fixed result and fixed SQL, standing for a comparison.
class ScriptedCondition final : public rules::ConditionBaseCRT<ScriptedCondition>
{
public:
    ScriptedCondition(ConditionResult result, rules::RuleSqlStatements sql = {}, std::u16string line = u"LEAF")
        : m_result(result), m_sql(std::move(sql)), m_line(std::move(line))
    {
    }
    std::unique_ptr<rules::ICondition> clone(rules::IPropertiesProvider*) const override
    {
        return std::make_unique<ScriptedCondition>(*this);
    }
    rules::IPropertiesProvider* propertiesProvider() const override { return nullptr; }
    ConditionResult evaluate(rules::IConditionEvaluationCtx&) override { return m_result; }
    std::optional<std::u16string> currentValueText() const override { return std::nullopt; }
    std::u16string describe(const std::optional<std::u16string>&) const override { return m_line; }
    bool equals(const ICondition& other) const override { return sameClass(other) == this; }
    bool isPropertyComparison() const override { return false; }
    rules::RuleSqlStatements convertToSqlStatements(const rules::ConditionTable&, rules::EOperationType,
                                                    const rules::ISqlTranslationContext*) const override
    {
        return m_sql;
    }
    void print(const rules::ConditionTable&, std::size_t level, std::u16string& out) const override
    {
        out.append(2 * level + 2, u' ').append(m_line).append(u"\n");
    }

private:
    ConditionResult m_result;
    rules::RuleSqlStatements m_sql;
    std::u16string m_line;
};

struct LogicalFixture : ::testing::Test
{
    rules::ConditionId add(std::unique_ptr<rules::ICondition> condition)
    {
        table.push_back(std::move(condition));
        return static_cast<rules::ConditionId>(table.size() - 1);
    }
    rules::ConditionId leaf(ConditionValue value, bool cacheable = true)
    {
        return add(std::make_unique<ScriptedCondition>(ConditionResult{value, cacheable}));
    }
    rules::ConditionId leafSql(std::vector<std::string> joins, std::vector<std::string> conditions)
    {
        return add(std::make_unique<ScriptedCondition>(
            ConditionResult{T, true}, rules::RuleSqlStatements{std::move(joins), std::move(conditions)}));
    }
    ConditionResult run(rules::ConditionId id, bool shortCircuit = true)
    {
        vqtest::FakeConditionContext context(table, shortCircuit);
        const ConditionResult result = table[id]->evaluate(context);
        evaluated = context.evaluated;
        shortCircuitQuestions = context.shortCircuitQuestions;
        return result;
    }
    rules::RuleSqlStatements sql(rules::ConditionId id)
    {
        return table[id]->convertToSqlStatements(table, rules::EOperationType::WriteFile, nullptr);
    }

    rules::ConditionTable table;
    std::vector<std::uint32_t> evaluated;
    int shortCircuitQuestions = 0;
};

TEST_F(LogicalFixture, AndAndOrFollowTheThreeValuedTruthTables)
{
    struct Row
    {
        ConditionValue a, b, andResult, orResult;
    };
    const Row rows[] = {
        {F, F, F, F}, {F, T, F, T}, {F, U, F, U}, {T, F, F, T}, {T, T, T, T},
        {T, U, U, T}, {U, F, F, U}, {U, T, U, T}, {U, U, U, U},
    };
    for (const Row& row : rows)
    {
        const rules::ConditionId a = leaf(row.a);
        const rules::ConditionId b = leaf(row.b);
        const rules::ConditionId andId =
            add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{a, b}));
        const rules::ConditionId orId = add(std::make_unique<rules::LogicalOr>(std::vector<rules::ConditionId>{a, b}));
        // Without short-circuiting the whole table is exercised.
        EXPECT_EQ(run(andId, false).value, row.andResult) << int(row.a) << " AND " << int(row.b);
        EXPECT_EQ(run(orId, false).value, row.orResult) << int(row.a) << " OR " << int(row.b);
        EXPECT_EQ(run(andId, true).value, row.andResult) << int(row.a) << " AND " << int(row.b);
        EXPECT_EQ(run(orId, true).value, row.orResult) << int(row.a) << " OR " << int(row.b);
    }
}

TEST_F(LogicalFixture, ShortCircuitSkipsLaterOperandsAndTheirCacheability)
{
    const rules::ConditionId falseCached = leaf(F, true);
    const rules::ConditionId notCacheable = leaf(T, false);
    const rules::ConditionId andId =
        add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{falseCached, notCacheable}));

    EXPECT_EQ(run(andId, true), (ConditionResult{F, true}));
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{falseCached}));
    EXPECT_EQ(shortCircuitQuestions, 1);

    EXPECT_EQ(run(andId, false), (ConditionResult{F, false}));
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{falseCached, notCacheable}));
}

TEST_F(LogicalFixture, OrEvaluatesUnknownOperandsUntilTrue)
{
    const rules::ConditionId u1 = leaf(U);
    const rules::ConditionId u2 = leaf(U);
    const rules::ConditionId t = leaf(T);
    const rules::ConditionId orId = add(std::make_unique<rules::LogicalOr>(std::vector<rules::ConditionId>{u1, u2, t}));
    EXPECT_EQ(run(orId).value, T);
    EXPECT_EQ(evaluated, (std::vector<std::uint32_t>{u1, u2, t}));

    // An Unknown operand never stops an AND either.
    const rules::ConditionId andId = add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{u1, t}));
    EXPECT_EQ(run(andId).value, U);
    EXPECT_EQ(evaluated.size(), 2u);
}

TEST_F(LogicalFixture, EmptyOperandListsAndTrueAreCacheableConstants)
{
    const rules::ConditionId emptyAnd = add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{}));
    const rules::ConditionId emptyOr = add(std::make_unique<rules::LogicalOr>(std::vector<rules::ConditionId>{}));
    const rules::ConditionId alwaysTrue = add(std::make_unique<rules::True>());
    EXPECT_EQ(run(emptyAnd), (ConditionResult{T, true}));
    EXPECT_EQ(run(emptyOr), (ConditionResult{F, true}));
    EXPECT_EQ(run(alwaysTrue), (ConditionResult{T, true}));
}

TEST_F(LogicalFixture, NotInvertsAndPassesCacheabilityThrough)
{
    struct Row
    {
        ConditionResult operand, expected;
    };
    const Row rows[] = {
        {{T, true}, {F, true}},
        {{F, false}, {T, false}},
        {{U, true}, {U, true}},
        {{U, false}, {U, false}},
    };
    for (const Row& row : rows)
    {
        const rules::ConditionId operand = add(std::make_unique<ScriptedCondition>(row.operand));
        const rules::ConditionId notId = add(std::make_unique<rules::LogicalNot>(operand));
        EXPECT_EQ(run(notId), row.expected);
    }
}

TEST(LogicalConditions, EqualityComparesClassAndOperandIds)
{
    const rules::LogicalAnd and37({3, 7});
    const rules::LogicalAnd otherAnd37({3, 7});
    const rules::LogicalOr or37({3, 7});
    const rules::LogicalAnd and377({3, 7, 7});
    EXPECT_TRUE(and37.equals(otherAnd37));
    EXPECT_EQ(and37.hash(), otherAnd37.hash());
    EXPECT_FALSE(and37.equals(or37));
    EXPECT_FALSE(or37.equals(and37));
    EXPECT_FALSE(and37.equals(and377));

    EXPECT_TRUE(rules::LogicalNot(4).equals(rules::LogicalNot(4)));
    EXPECT_FALSE(rules::LogicalNot(4).equals(rules::LogicalNot(5)));
    EXPECT_TRUE(rules::True().equals(rules::True()));
    EXPECT_FALSE(rules::True().equals(rules::LogicalNot(0)));

    const std::unique_ptr<rules::ICondition> copy = and377.clone(nullptr);
    EXPECT_TRUE(copy->equals(and377));
    EXPECT_EQ(copy->propertiesProvider(), nullptr);
    EXPECT_FALSE(copy->isPropertyComparison());
}

TEST_F(LogicalFixture, SqlOfAndOrDeduplicatesConditionsAndKeepsEveryJoin)
{
    const rules::ConditionId a = leafSql({"JOIN t"}, {"b = 1"});
    const rules::ConditionId b = leafSql({"JOIN t"}, {"a = 2", ""});
    const rules::ConditionId sameAsA = leafSql({}, {"b = 1"});

    const rules::RuleSqlStatements andSql =
        sql(add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{a, b, sameAsA})));
    EXPECT_EQ(andSql.joins, (std::vector<std::string>{"JOIN t", "JOIN t"}));
    // Distinct texts in byte-wise order.
    EXPECT_EQ(andSql.conditions, (std::vector<std::string>{"(a = 2) AND (b = 1)"}));

    const rules::RuleSqlStatements orSql =
        sql(add(std::make_unique<rules::LogicalOr>(std::vector<rules::ConditionId>{a, sameAsA})));
    EXPECT_EQ(orSql.conditions, (std::vector<std::string>{"(b = 1)"}));

    const rules::ConditionId empty = leafSql({}, {""});
    const rules::RuleSqlStatements emptySql =
        sql(add(std::make_unique<rules::LogicalOr>(std::vector<rules::ConditionId>{empty})));
    EXPECT_EQ(emptySql.conditions, (std::vector<std::string>{""}));
}

TEST_F(LogicalFixture, SqlOfNotWrapsEachConditionAndOfTrueIsConstant)
{
    const rules::ConditionId two = leafSql({"JOIN x"}, {"a = 1", "b = 2"});
    const rules::RuleSqlStatements notSql = sql(add(std::make_unique<rules::LogicalNot>(two)));
    EXPECT_EQ(notSql.joins, (std::vector<std::string>{"JOIN x"}));
    EXPECT_EQ(notSql.conditions, (std::vector<std::string>{"NOT (a = 1)", "NOT (b = 2)"}));

    const rules::RuleSqlStatements trueSql = sql(add(std::make_unique<rules::True>()));
    EXPECT_TRUE(trueSql.joins.empty());
    EXPECT_EQ(trueSql.conditions, (std::vector<std::string>{"1=1"}));
}

TEST_F(LogicalFixture, PrintIndentsTwoSpacesPerLevelPlusTwo)
{
    const rules::ConditionId first =
        add(std::make_unique<ScriptedCondition>(ConditionResult{}, rules::RuleSqlStatements{}, u"FIRST"));
    const rules::ConditionId second =
        add(std::make_unique<ScriptedCondition>(ConditionResult{}, rules::RuleSqlStatements{}, u"SECOND"));
    const rules::ConditionId notSecond = add(std::make_unique<rules::LogicalNot>(second));
    const rules::ConditionId andId =
        add(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{first, notSecond}));

    std::u16string out;
    table[andId]->print(table, 0, out);
    EXPECT_EQ(out, u"  AND {\n    FIRST\n    NOT {\n      SECOND\n    }\n  }\n");

    out.clear();
    rules::True().print(table, 1, out);
    EXPECT_EQ(out, u"    TRUE\n");

    out.clear();
    rules::LogicalOr({first}).print(table, 0, out);
    EXPECT_EQ(out, u"  OR {\n    FIRST\n  }\n");

    EXPECT_EQ(rules::LogicalAnd({}).describe(u"x"), u"AND");
    EXPECT_EQ(rules::LogicalOr({}).describe(std::nullopt), u"OR");
    EXPECT_EQ(rules::LogicalNot(0).describe(std::nullopt), u"NOT");
    EXPECT_EQ(rules::True().describe(std::nullopt), u"TRUE");
}

}  // namespace
