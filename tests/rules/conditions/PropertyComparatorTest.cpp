#include <gtest/gtest.h>

#include <arpa/inet.h>

#include "ComparatorTestHelpers.h"
#include "rules/conditions/LogicalAnd.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"

namespace
{

using rules::ConditionResult;
using rules::ConditionValue;
using rules::EComparisonOperator;
using Op = rules::EComparisonOperator;

std::uint32_t ipv4(const char* text)
{
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, text, &address), 1);
    return address.s_addr;
}

struct ComparatorFrame : ::testing::Test
{
    ComparatorFrame()
        : provider(u"Network",
                   {{u"IpAddressV4", rules::PT_IpAddressV4, true}, {u"SentBytes", rules::PT_Integer, false}})
    {
    }

    template <class Comparator>
    ConditionResult run(Comparator& comparator)
    {
        vqtest::FakeConditionContext context(table);
        return comparator.evaluate(context);
    }

    vqtest::FakePropertiesProvider provider;
    rules::ConditionTable table;
};

TEST_F(ComparatorFrame, ComponentWithoutDataIsUnknownForEveryOperatorAndKeepsLastValue)
{
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::Is> is(
        &provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8"));
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::IsEmpty> isEmpty(&provider, 0, {});

    provider.set<rules::PT_IpAddressV4>(0, ipv4("10.1.2.3"));
    EXPECT_EQ(run(is), (ConditionResult{ConditionValue::True, true}));
    ASSERT_TRUE(is.lastValue().has_value());

    provider.bindAnswer = false;
    EXPECT_EQ(run(is), (ConditionResult{ConditionValue::Unknown, true}));
    EXPECT_EQ(run(isEmpty), (ConditionResult{ConditionValue::Unknown, true}));
    EXPECT_FALSE(provider.bound);
    ASSERT_TRUE(is.lastValue().has_value());
    EXPECT_EQ(is.lastValue()->value, ipv4("10.1.2.3"));
    EXPECT_EQ(is.currentValueText(), std::nullopt);
}

TEST_F(ComparatorFrame, PropertyWithoutValueIsEmptyOnlyForIsEmptyAndClearsLastValue)
{
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::Is> is(&provider, 0,
                                                                vqtest::ruleValue<rules::PT_IpAddressV4>(u"0.0.0.0/0"));
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::IsEmpty> isEmpty(&provider, 0, {});
    provider.set<rules::PT_IpAddressV4>(0, ipv4("10.1.2.3"));
    EXPECT_EQ(run(is).value, ConditionValue::True);

    provider.clear(0);
    EXPECT_EQ(run(is).value, ConditionValue::Unknown);
    EXPECT_FALSE(is.lastValue().has_value());
    EXPECT_EQ(run(isEmpty).value, ConditionValue::True);
    EXPECT_TRUE(provider.bound);
    EXPECT_EQ(is.currentValueText(), std::nullopt);
}

TEST_F(ComparatorFrame, SecondByteIsThePropertysCacheabilityWhateverTheValue)
{
    rules::PropertyComparator<rules::PT_Integer, Op::Greater> notCached(&provider, 1, 100);
    EXPECT_FALSE(notCached.cacheable());
    provider.set<rules::PT_Integer>(1, 500);
    EXPECT_EQ(run(notCached), (ConditionResult{ConditionValue::True, false}));
    provider.set<rules::PT_Integer>(1, 5);
    EXPECT_EQ(run(notCached), (ConditionResult{ConditionValue::False, false}));
    provider.bindAnswer = false;
    EXPECT_EQ(run(notCached), (ConditionResult{ConditionValue::Unknown, false}));
}

TEST_F(ComparatorFrame, EqualityNeedsTheSameProviderObjectPropertyAndValue)
{
    using Is = rules::PropertyComparator<rules::PT_IpAddressV4, Op::Is>;
    using IsEmpty = rules::PropertyComparator<rules::PT_IpAddressV4, Op::IsEmpty>;
    vqtest::FakePropertiesProvider copy = provider;

    const Is a(&provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.1.2.3/8"));
    const Is sameNetwork(&provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8"));
    const Is otherNetwork(&provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/16"));
    const Is otherProvider(&copy, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8"));
    EXPECT_TRUE(a.equals(sameNetwork));
    EXPECT_EQ(a.hash(), sameNetwork.hash());
    EXPECT_FALSE(a.equals(otherNetwork));
    EXPECT_FALSE(a.equals(otherProvider));

    const IsEmpty emptyA(&provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"1.2.3.4"));
    const IsEmpty emptyB(&provider, 0, {});
    const IsEmpty emptyOtherIndex(&provider, 1, {});
    EXPECT_TRUE(emptyA.equals(emptyB));
    EXPECT_FALSE(emptyA.equals(emptyOtherIndex));
    EXPECT_FALSE(emptyA.equals(a));
    EXPECT_FALSE(a.equals(emptyA));
    EXPECT_TRUE(a.isPropertyComparison());
}

TEST_F(ComparatorFrame, CloneRebuildsOverTheGivenProvider)
{
    vqtest::FakePropertiesProvider evaluatorCopy(
        u"Network", {{u"IpAddressV4", rules::PT_IpAddressV4, true}, {u"SentBytes", rules::PT_Integer, true}});
    const rules::PropertyComparator<rules::PT_Integer, Op::Less> original(&provider, 1, 7);
    EXPECT_FALSE(original.cacheable());

    const std::unique_ptr<rules::ICondition> clone = original.clone(&evaluatorCopy);
    auto& typed = dynamic_cast<rules::PropertyComparator<rules::PT_Integer, Op::Less>&>(*clone);
    EXPECT_EQ(typed.propertiesProvider(), &evaluatorCopy);
    EXPECT_EQ(typed.propertyIndex(), 1u);
    EXPECT_EQ(typed.value(), 7);
    EXPECT_TRUE(typed.cacheable());
    EXPECT_FALSE(typed.lastValue().has_value());
    EXPECT_FALSE(clone->equals(original));
    EXPECT_TRUE(original.clone(&provider)->equals(original));
}

TEST_F(ComparatorFrame, ClonedTablesEvaluateOverTheirOwnProviders)
{
    // What building an evaluator does: copy the provider, clone every condition in place.
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_IpAddressV4, Op::Is>>(
        &provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8")));
    table.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Integer, Op::Greater>>(&provider, 1, 10));
    table.push_back(std::make_unique<rules::LogicalAnd>(std::vector<rules::ConditionId>{0, 1}));

    std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    auto& evaluatorProvider = static_cast<vqtest::FakePropertiesProvider&>(*copy);
    rules::ConditionTable evaluatorTable;
    for (const auto& condition : table)
        evaluatorTable.push_back(condition->clone(condition->propertiesProvider() != nullptr ? copy.get() : nullptr));

    provider.set<rules::PT_IpAddressV4>(0, ipv4("10.1.1.1"));
    provider.set<rules::PT_Integer>(1, 50);
    evaluatorProvider.set<rules::PT_IpAddressV4>(0, ipv4("11.1.1.1"));
    evaluatorProvider.set<rules::PT_Integer>(1, 50);

    vqtest::FakeConditionContext original(table);
    vqtest::FakeConditionContext evaluator(evaluatorTable);
    EXPECT_EQ(table[2]->evaluate(original), (ConditionResult{ConditionValue::True, false}));
    EXPECT_EQ(evaluatorTable[2]->evaluate(evaluator), (ConditionResult{ConditionValue::False, true}));
    EXPECT_EQ(provider.bindCalls, 2);
    EXPECT_EQ(evaluatorProvider.bindCalls, 1);  // short-circuited after the address
    EXPECT_EQ(evaluatorTable[0]->propertiesProvider(), copy.get());
    EXPECT_EQ(evaluatorTable[2]->propertiesProvider(), nullptr);
}

TEST_F(ComparatorFrame, DescribeAndPrintNameComponentPropertyOperatorAndValue)
{
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::Is> is(
        &provider, 0, vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8"));
    EXPECT_EQ(is.describe(u"10.1.2.3"), u"Network::IpAddressV4 \"10.1.2.3\" is \"10.0.0.0/8\"");
    EXPECT_EQ(is.describe(std::nullopt), u"Network::IpAddressV4 !set");
    EXPECT_EQ(is.describe(u""), u"Network::IpAddressV4 \"\" is \"10.0.0.0/8\"");

    rules::PropertyComparator<rules::PT_IpAddressV4, Op::IsEmpty> isEmpty(&provider, 0, {});
    EXPECT_EQ(isEmpty.describe(u""), u"Network::IpAddressV4 isempty \"\"");
    EXPECT_EQ(isEmpty.describe(std::nullopt), u"Network::IpAddressV4 !set");

    std::u16string out;
    is.print(table, 0, out);
    isEmpty.print(table, 3, out);
    EXPECT_EQ(out, u"  Network::IpAddressV4 is \"10.0.0.0/8\"\n"
                   u"        Network::IpAddressV4 isempty \"0.0.0.0/0\"\n");

    rules::PropertyComparator<rules::PT_IpAddressV4, Op::In> in(
        &provider, 0,
        {vqtest::ruleValue<rules::PT_IpAddressV4>(u"192.168.0.0/16"),
         vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8")});
    out.clear();
    in.print(table, 0, out);
    EXPECT_EQ(out, u"  Network::IpAddressV4 in \"(192.168.0.0/16, 10.0.0.0/8)\"\n");
}

TEST_F(ComparatorFrame, CurrentValueTextReadsTheProviderAgain)
{
    rules::PropertyComparator<rules::PT_IpAddressV4, Op::In> in(
        &provider, 0,
        {vqtest::ruleValue<rules::PT_IpAddressV4>(u"192.168.0.0/16"),
         vqtest::ruleValue<rules::PT_IpAddressV4>(u"10.0.0.0/8")});
    EXPECT_EQ(in.currentValueText(), std::nullopt);  // never bound
    provider.set<rules::PT_IpAddressV4>(0, ipv4("10.2.3.4"));
    EXPECT_EQ(run(in).value, ConditionValue::True);
    provider.set<rules::PT_IpAddressV4>(0, ipv4("172.16.0.1"));
    EXPECT_EQ(in.currentValueText(), u"172.16.0.1");
}

// Hands the comparator one access statement and wraps its answer.
class RecordingTranslator final : public rules::IRulesPropertiesProvidersSQLTranslator
{
public:
    explicit RecordingTranslator(rules::SQLPropertyAccessStatement access) : m_access(std::move(access)) {}
    std::vector<std::string> getPropertyTableJoinStatement(unsigned propertyIndex,
                                                           rules::EOperationType operation) override
    {
        return {"JOIN p" + std::to_string(propertyIndex) + " op" + std::to_string(static_cast<int>(operation))};
    }
    std::string getPropertyConditionStatement(unsigned, const rules::SqlComparatorCallback& comparator,
                                              rules::EOperationType) override
    {
        return "[" + comparator(m_access) + "]";
    }

private:
    rules::SQLPropertyAccessStatement m_access;
};

TEST_F(ComparatorFrame, SqlAsksTheProvidersTranslatorForJoinsAndOneCondition)
{
    rules::PropertyComparator<rules::PT_Integer, Op::Greater> greater(&provider, 1, 42);
    provider.translatorFactory = [](const rules::ISqlTranslationContext*) {
        return std::make_unique<RecordingTranslator>(
            rules::SQLPropertyAccessStatement{rules::ScalarAccess{"e.sent"}, nullptr});
    };
    const rules::RuleSqlStatements sql =
        greater.convertToSqlStatements(table, rules::EOperationType::TcpIpConnect, nullptr);
    EXPECT_EQ(sql.joins, (std::vector<std::string>{"JOIN p1 op4"}));
    ASSERT_EQ(sql.conditions.size(), 1u);
    EXPECT_TRUE(sql.conditions[0].starts_with("[")) << sql.conditions[0];
    EXPECT_NE(sql.conditions[0].find("e.sent"), std::string::npos) << sql.conditions[0];
    EXPECT_NE(sql.conditions[0].find("42"), std::string::npos) << sql.conditions[0];
}

TEST_F(ComparatorFrame, SqlWithoutTranslatorIsEmptyAndRefusalsPassThrough)
{
    rules::PropertyComparator<rules::PT_Integer, Op::Is> is(&provider, 1, 1);
    provider.translatorFactory = [](const rules::ISqlTranslationContext*) {
        return std::unique_ptr<rules::IRulesPropertiesProvidersSQLTranslator>();
    };
    const rules::RuleSqlStatements none = is.convertToSqlStatements(table, rules::EOperationType::WriteFile, nullptr);
    EXPECT_TRUE(none.joins.empty());
    EXPECT_TRUE(none.conditions.empty());
    EXPECT_EQ(provider.translatorRequests, 1);

    // The default of a provider without SQL support names its component.
    provider.translatorFactory = nullptr;
    try
    {
        (void)is.convertToSqlStatements(table, rules::EOperationType::WriteFile, nullptr);
        FAIL() << "no refusal";
    }
    catch (const rules::UnsupportedRuleSyntax& error)
    {
        EXPECT_STREQ(error.what(), "Translator for provider Network is not implemented!");
    }
}

}  // namespace
