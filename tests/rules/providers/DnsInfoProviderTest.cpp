/*
 * Checks how DnsInfoProvider turns one DNS resolve event into typed rule properties, and how
 * conditions over those properties are evaluated or translated to SQL. The in-memory tests build
 * an event, put it in a fake context, bind the provider and then read properties through the view
 * of their type. Binding captures the values of the event until reset, so a provider that has to
 * see another event must be reset first. The rule test goes through compiled conditions instead of
 * direct reads, and the SQL tests translate conditions for a small database that the suite shares.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "events/model/DnsResolveEvent.h"
#include "events/model/FileRenameEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/DnsInfoProvider.h"
#include "tests/rules/providers/ProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::DnsIpv4Answer;
using events::DnsIpv6Answer;
using events::DnsNameAnswer;
using events::DnsOtherAnswer;
using events::DnsResolveEvent;
using rules::ConditionValue;
using rules::DnsInfoProvider;
using rules::EOperationType;

namespace
{

// Both arguments come by value and are moved into the event, so callers can pass temporaries, or
// const table rows that are copied on the way in.
DnsResolveEvent dnsTestEvent(std::u16string query, std::vector<events::DnsReply> replies)
{
    DnsResolveEvent event(nullptr, utils::TimePoint{});
    event.query = std::move(query);
    event.replies = std::move(replies);
    return event;
}

// The cast selects the getProperty of the base that serves values of type N, so asking for a
// property through the wrong type is a plain false at run time. On false, out keeps its old value,
// so the result has to be checked before out is used.
template <rules::EPropertyType N>
bool dnsTestRead(DnsInfoProvider& provider, unsigned index, typename rules::PropertyTypeView<N>::Type& out)
{
    rules::PropertyTypeView<N> view;
    if (!static_cast<rules::IPropertiesProviderBase<N>&>(provider).getProperty(index, &view))
        return false;
    out = view.value;
    return true;
}

// Copies the view into a std::set so that it can be compared with a literal. The copy sorts and
// drops repeats, so a comparison made this way shows which values are present, not their order or
// number in the view.
template <class T>
std::set<T> dnsTestSet(const rules::OrderedSetView<T>& view)
{
    return std::set<T>(view.begin(), view.end());
}

std::uint32_t dnsTestV4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::array<std::uint8_t, 4> bytes{a, b, c, d};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof(value));
    return value;
}

TEST(DnsInfoProviderTest, ReadsTheLookupAndItsAnswers)
{
    const rules::IpV6AddressBytes v6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Seven replies that cover the merging rules: a repeated IPv4 address, one IPv6 address, a
    // name in mixed case, a name reply with empty text and a reply known only by its type number.
    const DnsResolveEvent event = dnsTestEvent(
        u"Www.Example.COM",
        {DnsIpv4Answer{{1, 2, 3, 4}}, DnsIpv4Answer{{1, 2, 3, 4}}, DnsIpv4Answer{{10, 0, 0, 1}}, DnsIpv6Answer{v6},
         DnsNameAnswer{5, u"Alias.Example.ORG"}, DnsNameAnswer{12, u""}, DnsOtherAnswer{15}});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    DnsInfoProvider provider;
    ASSERT_TRUE(provider.bind(context));

    std::u16string_view query;
    ASSERT_TRUE(dnsTestRead<rules::PT_String>(provider, DnsInfoProvider::DnsQuery, query));
    // Kept lower-cased: rule values are lower-cased when the rule is compiled.
    EXPECT_EQ(query, u"www.example.com");
    std::uint64_t length = 0;
    ASSERT_TRUE(dnsTestRead<rules::PT_UnsignedInteger>(provider, DnsInfoProvider::DnsQueryLength, length));
    EXPECT_EQ(length, 15u);
    std::int64_t responsesLength = 0;
    ASSERT_TRUE(dnsTestRead<rules::PT_Integer>(provider, DnsInfoProvider::DnsResponsesLength, responsesLength));
    // The expected length is taken from the event's own rendering of its replies, so this check
    // holds the provider to that text rather than to a fixed number. The table in the next test
    // pins actual lengths.
    EXPECT_EQ(responsesLength, static_cast<std::int64_t>(event.repliesText(false).size()));

    rules::OrderedSetView<std::uint32_t> v4Set;
    ASSERT_TRUE(dnsTestRead<rules::PT_IpV4AddressesSet>(provider, DnsInfoProvider::DnsResponseIpAddressV4, v4Set));
    EXPECT_EQ(dnsTestSet(v4Set), (std::set<std::uint32_t>{dnsTestV4(1, 2, 3, 4), dnsTestV4(10, 0, 0, 1)}));
    rules::OrderedSetView<rules::IpV6AddressBytes> v6Set;
    ASSERT_TRUE(dnsTestRead<rules::PT_IpV6AddressesSet>(provider, DnsInfoProvider::DnsResponseIpAddressV6, v6Set));
    EXPECT_EQ(dnsTestSet(v6Set), (std::set<rules::IpV6AddressBytes>{v6}));
    rules::OrderedSetView<std::u16string> strings;
    ASSERT_TRUE(dnsTestRead<rules::PT_StringsSet>(provider, DnsInfoProvider::DnsResponseString, strings));
    // The reply of type 12 has empty text and adds no member here, although its type still appears
    // in the set of types below.
    EXPECT_EQ(dnsTestSet(strings), (std::set<std::u16string>{u"alias.example.org"}));
    rules::OrderedSetView<std::uint32_t> types;
    ASSERT_TRUE(dnsTestRead<rules::PT_DnsResponseTypeSet>(provider, DnsInfoProvider::DnsResponseType, types));
    // Seven replies collapse to five types: the IPv4 replies count as 1 and the IPv6 reply as 28,
    // while the name and other replies bring their own numbers 5, 12 and 15.
    EXPECT_EQ(dnsTestSet(types), (std::set<std::uint32_t>{1, 5, 12, 15, 28}));

    // A view of another type or an index the view does not serve has no value.
    std::int64_t number = 0;
    // The query length is served as an unsigned integer, so the signed view finds nothing under
    // the same index.
    EXPECT_FALSE(dnsTestRead<rules::PT_Integer>(provider, DnsInfoProvider::DnsQueryLength, number));
    EXPECT_FALSE(dnsTestRead<rules::PT_String>(provider, 7, query));
}

TEST(DnsInfoProviderTest, LengthsCountUtf16UnitsAndTheRenderedAnswers)
{
    struct Case
    {
        const char* what;
        std::u16string query;
        std::vector<events::DnsReply> replies;
        std::uint64_t queryLength;
        std::int64_t responsesLength;
    };
    const std::vector<Case> cases = {
        {"no answers", u"example.org", {}, 11, 0},
        {"one address", u"example.org", {DnsIpv4Answer{{1, 2, 3, 4}}}, 11, 9},
        {"address and alias", u"example.org", {DnsIpv4Answer{{1, 2, 3, 4}}, DnsNameAnswer{5, u"x.org"}}, 11, 22},
        {"a character outside the basic plane counts two", u"\U0001F600.org", {}, 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const DnsResolveEvent event = dnsTestEvent(c.query, c.replies);
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = &event;
        DnsInfoProvider provider;
        ASSERT_TRUE(provider.bind(context));
        std::uint64_t length = 0;
        EXPECT_TRUE(dnsTestRead<rules::PT_UnsignedInteger>(provider, DnsInfoProvider::DnsQueryLength, length));
        EXPECT_EQ(length, c.queryLength);
        // Starts at -1 so that the expected 0 of a lookup without answers can only come from the
        // provider having written it.
        std::int64_t responses = -1;
        EXPECT_TRUE(dnsTestRead<rules::PT_Integer>(provider, DnsInfoProvider::DnsResponsesLength, responses));
        EXPECT_EQ(responses, c.responsesLength);
        if (c.replies.empty())
        {
            // Known and empty, not absent.
            rules::OrderedSetView<std::uint32_t> types;
            EXPECT_TRUE(dnsTestRead<rules::PT_DnsResponseTypeSet>(provider, DnsInfoProvider::DnsResponseType, types));
            EXPECT_TRUE(types.empty());
        }
    }
}

// Follows one provider through bind, repeated bind, clone, reset and refused binds. The two events
// differ in their address, so the address that is read tells which event was captured.
TEST(DnsInfoProviderTest, BindsOncePerEventAndStartsAfreshAfterReset)
{
    const DnsResolveEvent first = dnsTestEvent(u"a.org", {DnsIpv4Answer{{1, 1, 1, 1}}});
    const DnsResolveEvent second = dnsTestEvent(u"b.org", {DnsIpv4Answer{{2, 2, 2, 2}}});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &first;
    DnsInfoProvider provider;
    ASSERT_TRUE(provider.bind(context));
    // A later bind of the same event reads nothing again, even if the context moved on.
    context.currentEvent = &second;
    ASSERT_TRUE(provider.bind(context));
    rules::OrderedSetView<std::uint32_t> v4;
    ASSERT_TRUE(dnsTestRead<rules::PT_IpV4AddressesSet>(provider, DnsInfoProvider::DnsResponseIpAddressV4, v4));
    EXPECT_EQ(dnsTestSet(v4), (std::set<std::uint32_t>{dnsTestV4(1, 1, 1, 1)}));

    // A clone keeps what was captured.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    // The clone was taken before this reset, while the first event was still captured. After it
    // the original has no value until it is bound again, and that bind picks up the second event,
    // which the context has held since before the repeated bind.
    provider.reset();
    EXPECT_FALSE(dnsTestRead<rules::PT_IpV4AddressesSet>(provider, DnsInfoProvider::DnsResponseIpAddressV4, v4));
    ASSERT_TRUE(provider.bind(context));
    ASSERT_TRUE(dnsTestRead<rules::PT_IpV4AddressesSet>(provider, DnsInfoProvider::DnsResponseIpAddressV4, v4));
    EXPECT_EQ(dnsTestSet(v4), (std::set<std::uint32_t>{dnsTestV4(2, 2, 2, 2)}));
    ASSERT_TRUE(dnsTestRead<rules::PT_IpV4AddressesSet>(static_cast<DnsInfoProvider&>(*copy),
                                                        DnsInfoProvider::DnsResponseIpAddressV4, v4));
    EXPECT_EQ(dnsTestSet(v4), (std::set<std::uint32_t>{dnsTestV4(1, 1, 1, 1)}));

    // Another class of event, or a process of a chain, is refused.
    provider.reset();
    // The reset above matters: a provider that is still bound accepts a further bind without
    // looking at the context, and the refusal would not show.
    const events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    context.currentEvent = &rename;
    EXPECT_FALSE(provider.bind(context));
    context.currentEvent = &second;
    // The event is a DNS lookup again, so the process scope alone causes this refusal. Once the
    // scope is cleared, bind succeeds without another reset, so a refused bind leaves nothing
    // behind that blocks a later one.
    context.processScope = true;
    EXPECT_FALSE(provider.bind(context));
    context.processScope = false;
    EXPECT_TRUE(provider.bind(context));
}

TEST(DnsInfoProviderTest, RuleConditionsMatchTheLookup)
{
    providertest::ProviderTestSite site;
    std::vector<std::u16string> rejected;
    site.providers = rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
    ASSERT_TRUE(rejected.empty());
    // Compiles one condition under the DnsRequest operation and returns its id, which indexes
    // site.table. The value is pasted into a single-quoted XML attribute as it is, so it must not
    // contain a quote or markup characters.
    const auto condition = [&](const std::string& property, const std::string& op, const std::string& value) {
        return site.operationCondition("DnsRequest", "<condition component='DnsInfo' property='" + property +
                                                         "' condition='" + op + "' value='" + value + "'/>");
    };
    // The property name is written in lower case on purpose: it has to resolve to the same
    // property as DnsQuery in the next condition.
    const auto query = condition("dnsquery", "is", "WWW.Example.com");
    const auto otherQuery = condition("DnsQuery", "ends", ".net");
    const auto shortQuery = condition("DnsQueryLength", "less", "16");
    const auto network = condition("DnsResponseIpAddressV4", "contains", "10.0.0.0/8");
    const auto alias = condition("DnsResponseString", "contains", "ALIAS.example.org");
    const auto cname = condition("DnsResponseType", "contains", "CNAME");
    const auto aaaa = condition("DnsResponseType", "contains", "AAAA");

    const DnsResolveEvent event =
        dnsTestEvent(u"www.EXAMPLE.com", {DnsIpv4Answer{{10, 1, 2, 3}}, DnsNameAnswer{5, u"Alias.Example.org"}});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &event;
    context.operation = EOperationType::DnsRequest;
    EXPECT_EQ(site.table[query]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[otherQuery]->evaluate(context).value, ConditionValue::False);
    EXPECT_EQ(site.table[shortQuery]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[network]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[alias]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[cname]->evaluate(context).value, ConditionValue::True);
    // False and not Unknown: the answer types are known to be 1 and 5, and AAAA is not among them.
    EXPECT_EQ(site.table[aaaa]->evaluate(context).value, ConditionValue::False);

    // Another event leaves the conditions undecided.
    site.providers.find(u"DnsInfo")->reset();
    // The provider had to be reset first, or it would go on answering from the captured lookup.
    // With the rename event it cannot bind, and the condition gives Unknown instead of False.
    const events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    context.currentEvent = &rename;
    EXPECT_EQ(site.table[query]->evaluate(context).value, ConditionValue::Unknown);

    rules::ConditionId id = 0;
    // An unknown type name is refused when the rule is compiled, before any event is seen, and the
    // message repeats the value as the rule wrote it.
    EXPECT_EQ(site.compile("<operation type='DnsRequest'><condition component='DnsInfo' property='DnsResponseType' "
                           "condition='contains' value='NOTATYPE'/></operation>",
                           id),
              "\"NOTATYPE\" is not a valid value for the property DnsResponseType");
}

// The database is created once for the suite and shared by its tests, while the site is a new
// member for each test, so compiled conditions do not carry over. The provider is added in SetUp
// because conditions on DnsInfo can only be compiled once the site knows it.
class DnsInfoProviderSqlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<providertest::StoredEventsDatabase>();
        database->execute("INSERT INTO files VALUES (1, 'www.example.com'), (2, 'WWW.EXAMPLE.NET'), "
                          "(3, 'a-much-longer-name.example.com')");
        // An event reaches its query text through fileId. Event 13 has none, so it must stay out
        // of the results below.
        database->execute("INSERT INTO events (eventId, fileId) VALUES (10, 1), (11, 2), (12, 3), (13, NULL)");
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override { site.add(std::make_unique<DnsInfoProvider>()); }

    static inline std::unique_ptr<providertest::StoredEventsDatabase> database;
    providertest::ProviderTestSite site;
};

TEST_F(DnsInfoProviderSqlTest, QueryAndItsLengthSelectTheStoredLookups)
{
    const auto is = site.operationCondition(
        "DnsRequest", "<condition component='DnsInfo' property='DnsQuery' condition='is' value='www.example.com'/>");
    const auto starts = site.operationCondition(
        "DnsRequest", "<condition component='DnsInfo' property='DnsQuery' condition='starts' value='www.'/>");
    const auto longer = site.operationCondition(
        "DnsRequest", "<condition component='DnsInfo' property='DnsQueryLength' condition='greater' value='15'/>");
    EXPECT_EQ(database->select(site, is, EOperationType::DnsRequest), (std::set<long long>{10}));
    EXPECT_EQ(database->select(site, starts, EOperationType::DnsRequest), (std::set<long long>{10, 11}));
    EXPECT_EQ(database->select(site, longer, EOperationType::DnsRequest), (std::set<long long>{12}));
    // The parent process scope is accepted and selects the same event as the default scope, unlike
    // the event process scope, which the next test shows being refused.
    EXPECT_EQ(database->select(site, is, EOperationType::DnsRequest, rules::SqlConditionScope_ParentProcess),
              (std::set<long long>{10}));
}

TEST_F(DnsInfoProviderSqlTest, AnswersOtherOperationsAndProcessesHaveNoSqlForm)
{
    const auto query = site.operationCondition(
        "DnsRequest", "<condition component='DnsInfo' property='DnsQuery' condition='is' value='a'/>");
    const auto type = site.operationCondition(
        "DnsRequest", "<condition component='DnsInfo' property='DnsResponseType' condition='contains' value='A'/>");
    auto& context = database->context;
    // Returns the text of the refusal, or "(accepted)" when the translation goes through. The
    // scope is set on every call because the context belongs to the shared database and keeps the
    // last scope it was given.
    const auto translate = [&](rules::ConditionId id, EOperationType operation, rules::SqlConditionScope scope) {
        return sqltest::refusal([&] {
            context.setConditionScope(scope);
            (void)site.table[id]->convertToSqlStatements(site.table, operation, &context);
        });
    };
    const auto operationScope = rules::SqlConditionScope_Operation;
    EXPECT_EQ(translate(type, EOperationType::DnsRequest, operationScope),
              "DnsInfoProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(translate(query, EOperationType::CreateProcess, operationScope),
              "DnsInfoProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(translate(query, EOperationType::DnsRequest, rules::SqlConditionScope_EventProcess),
              "DnsInfoProviderSQLTranslator can not provide statements for processes!");
    // The same condition that was refused twice above is accepted with the right operation and
    // scope, so those refusals came from the operation and the scope and not from the condition.
    EXPECT_EQ(translate(query, EOperationType::DnsRequest, operationScope), "(accepted)");
}

}  // namespace
