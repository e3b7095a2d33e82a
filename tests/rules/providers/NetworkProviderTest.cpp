/*
 * Checks how network events become the eleven properties of the Network component, and how
 * conditions on them are compiled, evaluated and translated to SQL. In memory, bind captures the
 * values of one event, reads come from that capture, and reset clears it; a second bind without a
 * reset keeps the first event. A missing value and an empty text are kept apart, since a missing
 * one leaves a condition undecided. The component serves operations and not processes, a rule that
 * the compiler, bind and the SQL translator each enforce. The SQL tests compare clauses first and
 * then run conditions on stored rows.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/IpAddress.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/NetworkProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "tests/rules/providers/ComponentRuleSite.h"
#include "tests/rules/providers/StoredEventTables.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

namespace network_provider_test
{

using rules::ConditionValue;
using rules::EOperationType;
using rules::NetworkProvider;

// The port defaults to 0, and the Port property of such an address then reads 0 instead of being
// missing.
utils::IpAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port = 0)
{
    return utils::IpAddress{utils::IpV4Bytes{a, b, c, d}, port};
}

// EXPECT_TRUE does not stop the helper: a text that cannot be parsed fails the test, but an
// address is still returned and the test runs on.
utils::IpAddress v6(const std::u16string& text, std::uint16_t port = 0)
{
    utils::IpV6Bytes bytes{};
    EXPECT_TRUE(utils::toIpV6Address(text, bytes));
    return utils::IpAddress{bytes, port};
}

// In the rows below type 12 reads as outbound and type 15 as inbound. The remote address is set
// separately, so a default one gives an event without a remote side.
std::shared_ptr<events::TcpIpEvent> tcp(std::int32_t type, utils::IpAddress remote, std::u16string host)
{
    auto event = std::make_shared<events::TcpIpEvent>(nullptr, utils::TimePoint{}, type, std::move(host));
    event->address = remote;
    return event;
}

// Every property of the component, in index order, as text.
std::vector<std::string> allValues(NetworkProvider& provider)
{
    std::vector<std::string> values;
    for (unsigned index = 0; index < provider.propertyCount(); ++index)
        values.push_back(componenttest::propertyValueText(provider, index));
    return values;
}

// Takes each event class through bind, reads, clone and reset. The expected lists follow the index
// order, so a new property changes every row as well as the count of 11 at the end.
TEST(NetworkProviderTest, EventClassesGiveTheirValues)
{
    // The nullopt leaves the direction unknown, and Inbound is then expected to be false rather
    // than missing.
    auto protocolIdentified = std::make_shared<events::TcpIpProtocolIdentifiedEvent>(
        nullptr, utils::TimePoint{}, u"Mail.Example.ORG", u"SMTP", std::nullopt);
    protocolIdentified->address = v4(10, 0, 0, 25, 25);
    auto protocolInbound = std::make_shared<events::TcpIpProtocolIdentifiedEvent>(nullptr, utils::TimePoint{}, u"",
                                                                                  u"Http", std::optional<bool>(true));
    protocolInbound->address = v6(u"2001:db8::7", 8080);
    auto http = std::make_shared<events::HttpEvent>(nullptr, utils::TimePoint{});
    http->address = v4(93, 184, 216, 34, 443);
    http->url = u"HTTPS://Example.com/Path?Q=1";
    auto firewall = std::make_shared<events::FirewallDetectionAlarmEvent>(nullptr, utils::TimePoint{});
    firewall->protocol = 6;
    // With flags 3 the event reads as inbound; the two other firewall events leave the flags alone
    // and do not.
    firewall->flags = 3;
    firewall->source = v4(192, 168, 0, 5, 5555);
    firewall->destination = v4(10, 0, 0, 1, 3389);
    auto arp = std::make_shared<events::FirewallDetectionAlarmEvent>(nullptr, utils::TimePoint{});
    // 0x4100 lies above the one-byte range of IP protocol numbers and still has a name, arp. No
    // port is given, so Port reads 0.
    arp->protocol = 0x4100;
    arp->source = v6(u"fe80::1");
    arp->destination = v6(u"fe80::2");
    auto unassigned = std::make_shared<events::FirewallDetectionAlarmEvent>(nullptr, utils::TimePoint{});
    // 143 has no name, which gives an empty Protocol instead of a missing one. The source is left
    // unset, so both source properties are missing.
    unassigned->protocol = 143;
    unassigned->destination = v4(10, 0, 0, 2);
    auto blocked = std::make_shared<events::BlockedAddressAlarmEvent>(nullptr, utils::TimePoint{});
    blocked->address = v4(203, 0, 113, 9, 80);
    blocked->URL = u"http://Bad.Example/";

    struct Row
    {
        const char* what;
        std::shared_ptr<events::BaseEvent> event;
        // IpAddressV4, IpAddressV6, DestinationV4, DestinationV6, SourceV4, SourceV6, Port, Url,
        // Hostname, Protocol, Inbound
        std::vector<std::string> values;
    };
    // Here "-" means no value and "" a known but empty text. The TCP event without a remote
    // address loses everything, its host name included, although bind still succeeds.
    const std::vector<Row> rows{
        {"tcp connect",
         tcp(12, v4(10, 1, 2, 3, 443), u"WWW.Example.com"),
         {"10.1.2.3", "-", "10.1.2.3", "-", "-", "-", "443", "", "www.example.com", "", "false"}},
        {"tcp accept over IPv6",
         tcp(15, v6(u"2001:db8::1", 22), u""),
         {"-", "2001:db8::1", "-", "2001:db8::1", "-", "-", "22", "", "", "", "true"}},
        {"tcp without a remote address",
         tcp(12, utils::IpAddress{}, u"host"),
         {"-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"}},
        {"protocol identified, direction unknown",
         protocolIdentified,
         {"10.0.0.25", "-", "10.0.0.25", "-", "-", "-", "25", "", "mail.example.org", "smtp", "false"}},
        {"protocol identified inbound",
         protocolInbound,
         {"-", "2001:db8::7", "-", "2001:db8::7", "-", "-", "8080", "", "", "http", "true"}},
        {"http",
         http,
         {"93.184.216.34", "-", "93.184.216.34", "-", "-", "-", "443", "https://example.com/path?q=1", "", "",
          "false"}},
        {"firewall tcp",
         firewall,
         {"10.0.0.1", "-", "10.0.0.1", "-", "192.168.0.5", "-", "3389", "", "", "transmission control protocol",
          "true"}},
        {"firewall arp", arp, {"-", "fe80::2", "-", "fe80::2", "-", "fe80::1", "0", "", "", "arp", "false"}},
        {"firewall unassigned protocol",
         unassigned,
         {"10.0.0.2", "-", "10.0.0.2", "-", "-", "-", "0", "", "", "", "false"}},
        {"blocked address",
         blocked,
         {"203.0.113.9", "-", "203.0.113.9", "-", "-", "-", "80", "http://bad.example/", "", "", "false"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        NetworkProvider provider;
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = row.event.get();
        ASSERT_TRUE(provider.bind(context));
        EXPECT_EQ(allValues(provider), row.values);
        // A copy keeps its own texts; the reset provider has nothing left.
        const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
        // The clone is taken before the reset, so reading it afterwards shows that clearing one
        // provider leaves the other untouched.
        provider.reset();
        EXPECT_EQ(allValues(static_cast<NetworkProvider&>(*copy)), row.values);
        EXPECT_EQ(allValues(provider), std::vector<std::string>(11, "-"));
    }
}

TEST(NetworkProviderTest, BindRefusesProcessesAndOtherEventsAndKeepsTheFirstCapture)
{
    NetworkProvider provider;
    rulestest::FakeEvaluationCtx context;
    const auto connect = tcp(12, v4(10, 1, 2, 3, 443), u"a");
    context.currentEvent = connect.get();
    context.processScope = true;
    // Process scope is refused even though the event is a supported one. The refusal captures
    // nothing, so the next bind can still take this event.
    EXPECT_FALSE(provider.bind(context));
    context.processScope = false;
    ASSERT_TRUE(provider.bind(context));

    // Later binds of the same event answer from the capture, until the evaluator resets.
    const auto other = tcp(15, v4(10, 9, 9, 9, 1), u"b");
    context.currentEvent = other.get();
    // Succeeds without taking the new event: the host name read next is still that of the first
    // one.
    EXPECT_TRUE(provider.bind(context));
    EXPECT_EQ(componenttest::propertyValueText(provider, NetworkProvider::Hostname), "a");
    provider.reset();
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(componenttest::propertyValueText(provider, NetworkProvider::Hostname), "b");

    events::RegistryEvent registry(nullptr, utils::TimePoint{});
    context.currentEvent = &registry;
    // Without this reset, bind would answer true from the capture of b, as it did above, and the
    // unsupported event would go unnoticed.
    provider.reset();
    EXPECT_FALSE(provider.bind(context));
}

TEST(NetworkProviderTest, TableLookupAndProtocolNames)
{
    const NetworkProvider provider;
    // Starts at a number that is no valid index, so the 3 below has to come from the lookup.
    unsigned index = 99;
    EXPECT_TRUE(provider.findProperty(u"destinationipaddressv6", index));
    EXPECT_EQ(index, 3u);
    // Case is ignored in property names, but spaces are not.
    EXPECT_FALSE(provider.findProperty(u"Ip Address V4", index));
    EXPECT_EQ(provider.propertyCount(), 11u);
    EXPECT_EQ(provider.componentName(), u"Network");
    EXPECT_EQ(provider.propertyType(NetworkProvider::Port, 0), rules::PT_Integer);
    EXPECT_EQ(provider.propertyType(NetworkProvider::Inbound, 2), rules::PT_Bool);
    // One past the last index, 10, gives null.
    EXPECT_EQ(provider.propertyName(11), nullptr);
    // The six names appear in the compile error that the next test expects for a WriteFile
    // operation.
    EXPECT_EQ(provider.allowedOperationTypes().size(), 6u);

    // 0 is a real protocol number with a name, not a marker for none. 142 still has a name and 143
    // does not; numbers without one give an empty text.
    EXPECT_EQ(NetworkProvider::ipProtocolName(0), u"ipv6 hop-by-hop option");
    EXPECT_EQ(NetworkProvider::ipProtocolName(17), u"user datagram protocol");
    EXPECT_EQ(NetworkProvider::ipProtocolName(58), u"icmp for ipv6");
    EXPECT_EQ(NetworkProvider::ipProtocolName(142), u"robust header compression");
    EXPECT_EQ(NetworkProvider::ipProtocolName(143), u"");
    EXPECT_EQ(NetworkProvider::ipProtocolName(0x4100), u"arp");
    EXPECT_EQ(NetworkProvider::ipProtocolName(0xffff), u"");
}

TEST(NetworkProviderTest, RuleConditionsMatchTheEventsTheyDescribe)
{
    componenttest::ComponentRuleSite site;
    const auto inOperation = [&](const char* type, const std::string& condition) {
        return site.condition(std::string("<operation type='") + type + "'>" + condition + "</operation>");
    };
    using componenttest::conditionXml;
    // Host names arrive in any case; the rule value is lower-cased when compiled.
    const auto host = inOperation("TcpIpConnect", conditionXml("Network", "Hostname", "ends", "Example.COM"));
    const auto network = inOperation("TcpIpConnect", conditionXml("network", "IPADDRESSV4", "is", "10.0.0.0/8"));
    // The bound sits directly below the first event's port: 443 is greater than 442, and the
    // second event's 80 is not.
    const auto port = inOperation("TcpIpConnect", conditionXml("Network", "Port", "greater", "442"));
    const auto inbound = inOperation("TcpIpAccept", conditionXml("Network", "Inbound", "is", "true"));
    const auto source = inOperation("Detection", conditionXml("Network", "SourceIpAddressV4", "is", "192.168.0.5"));

    const auto connect = tcp(12, v4(10, 1, 2, 3, 443), u"WWW.EXAMPLE.COM");
    const auto elsewhere = tcp(12, v4(11, 1, 2, 3, 80), u"www.example.net");
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = connect.get();
    EXPECT_EQ(site.evaluate(host, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(network, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(port, context), ConditionValue::True);
    // Compiled for TcpIpAccept but evaluated on a connect event. The result comes from the event's
    // direction, as evaluation here does not filter by operation type.
    EXPECT_EQ(site.evaluate(inbound, context), ConditionValue::False);
    // A TCP event has no source address, and a missing value gives Unknown instead of False.
    EXPECT_EQ(site.evaluate(source, context), ConditionValue::Unknown);
    context.currentEvent = elsewhere.get();
    EXPECT_EQ(site.evaluate(host, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(network, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(port, context), ConditionValue::False);

    // On a process of the chain the component has nothing to say.
    context.currentEvent = connect.get();
    context.processScope = true;
    EXPECT_EQ(site.evaluate(host, context), ConditionValue::Unknown);
    context.processScope = false;

    // The event has no ports and a protocol without a name; neither keeps its source address from
    // matching.
    events::FirewallDetectionAlarmEvent firewall(nullptr, utils::TimePoint{});
    firewall.protocol = 143;
    firewall.source = v4(192, 168, 0, 5);
    firewall.destination = v4(10, 0, 0, 1);
    context.currentEvent = &firewall;
    EXPECT_EQ(site.evaluate(source, context), ConditionValue::True);

    rules::ConditionId id = 0;
    // The misplaced condition is refused while the rule compiles, so it never reaches bind, which
    // would turn down process scope as well.
    EXPECT_EQ(site.compile("<process>" + conditionXml("Network", "Port", "is", "1") + "</process>", id),
              "Condition with the component \"Network\" has to be inside <operation>");
    EXPECT_EQ(
        site.compile("<operation type='WriteFile'>" + conditionXml("Network", "Port", "is", "1") + "</operation>", id),
        "\"WriteFile\" is not a valid operation type for a condition with the component \"Network\" "
        "(valid are: \"'TcpIpConnect', 'TcpIpAccept', 'HttpRequest', 'DnsRequest', "
        "'TcpIpProtocolIdentified', 'Detection'\")");
}

// The translator's refusals and the clauses it hands to the statement builder.
TEST(NetworkProviderTest, SqlClausesAndRefusals)
{
    sqltest::SqlServerQuotingConnection connection;
    const auto catalogue = vqtest::shippedMySqlCatalogue();
    sqltest::TestSqlContext context(*catalogue, connection);
    const NetworkProvider provider;

    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    // The refusal comes on creation and not on the first property, so the scope has to be set
    // before this call.
    EXPECT_EQ(sqltest::refusal([&] { (void)provider.createSqlTranslator(&context); }),
              "NetworkProviderSQLTranslator can not provide statements for processes!");
    context.setConditionScope(rules::SqlConditionScope_Operation);
    const auto translator = provider.createSqlTranslator(&context);
    // For an accept the operation type already tells the direction, so no table has to be joined.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(NetworkProvider::Inbound, EOperationType::TcpIpAccept),
              std::vector<std::string>{});
    // The order matters: the join for the name uses the alias event_events_protocol, which the
    // first join introduces.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(NetworkProvider::Protocol, EOperationType::Detection),
              (std::vector<std::string>{"LEFT JOIN events_protocol AS event_events_protocol ON "
                                        "(event_events_protocol.eventId = events.eventId)",
                                        "LEFT JOIN protocols_name AS event_protocols_name ON "
                                        "(event_protocols_name.protocolId = event_events_protocol.protocolId)"}));
    // Starts at a number that neither check expects, so they fail if the translator does not call
    // the comparator.
    std::size_t kind = 99;
    const auto capture = [&kind](const rules::SQLPropertyAccessStatement& access) {
        kind = access.kind();
        return std::string("c");
    };
    (void)translator->getPropertyConditionStatement(NetworkProvider::Inbound, capture, EOperationType::TcpIpAccept);
    EXPECT_EQ(kind, 7u);
    (void)translator->getPropertyConditionStatement(NetworkProvider::Inbound, capture, EOperationType::HttpRequest);
    // The same property gives another kind of access for a request than for an accept, so the
    // choice depends on the operation type as well as on the property.
    EXPECT_EQ(kind, 8u);
    // DnsRequest is among the component's allowed operation types, yet Inbound has no translation
    // for it. Joins and conditions are separate calls, so both have to refuse.
    EXPECT_EQ(sqltest::refusal([&] {
                  (void)translator->getPropertyTableJoinStatement(NetworkProvider::Inbound, EOperationType::DnsRequest);
              }),
              "NetworkProviderSQLTranslator::getPropertyTableJoinStatement unsupported operation type");
    EXPECT_EQ(sqltest::refusal([&] {
                  (void)translator->getPropertyConditionStatement(NetworkProvider::Inbound, capture,
                                                                  EOperationType::DnsRequest);
              }),
              "NetworkProviderSQLTranslator::getPropertyConditionStatement unsupported operation type");
    // 4 and 5 are the source addresses, which have no translation for a connect, and 11 is one
    // past the last property.
    for (const unsigned index : {4u, 5u, 11u})
    {
        EXPECT_EQ(sqltest::refusal(
                      [&] { (void)translator->getPropertyTableJoinStatement(index, EOperationType::TcpIpConnect); }),
                  "NetworkProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
        EXPECT_EQ(sqltest::refusal([&] {
                      (void)translator->getPropertyConditionStatement(index, capture, EOperationType::TcpIpConnect);
                  }),
                  "NetworkProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    }
}

// Translated conditions run over stored network events select the same events as in memory.
TEST(NetworkProviderTest, TranslatedConditionsSelectStoredEvents)
{
    componenttest::StoredEventTables store("rulenet");
    // Addresses are kept as text and reached through fileId. Host names and URLs share the
    // directories table and are reached through dirId.
    store.execute("INSERT INTO files VALUES (1, '10.1.2.3'), (2, '2001:db8::1'), (3, '11.0.0.1')");
    store.execute("INSERT INTO directories VALUES (1, 'www.example.com'), (2, 'http://example.org/a')");
    store.execute("INSERT INTO protocols_name VALUES (1, 'smtp'), (2, 'http')");
    // 1 connect, 2 accept over IPv6, 3 protocol identified inbound, 4 protocol identified outbound,
    // 5 HTTP request.
    store.execute("INSERT INTO events (eventId, fileId, dirId, port) VALUES (1, 1, 1, 443), (2, 2, NULL, 22), "
                  "(3, 3, 1, 25), (4, 1, NULL, 80), (5, 3, 2, 8080)");
    // The columns are event, protocol and direction, so event 3 is inbound SMTP and event 4
    // outbound HTTP. The other events have no row here.
    store.execute("INSERT INTO events_protocol VALUES (3, 1, 1), (4, 2, 0)");

    componenttest::ComponentRuleSite site;
    store.context.setConditionScope(rules::SqlConditionScope_Operation);
    // The operation type steers the translation and does not filter rows, so a TcpIpConnect
    // condition also returns other kinds of events. The joins come from the translation alone.
    const auto select = [&](const char* operation, const std::string& condition) {
        const auto id =
            site.condition(std::string("<operation type='") + operation + "'>" + condition + "</operation>");
        return store.select(site.sql(id, rules::operationTypeFromName(utils::toWide(operation)), store.context));
    };
    using componenttest::conditionXml;
    using Ids = std::set<std::int64_t>;
    EXPECT_EQ(select("TcpIpConnect", conditionXml("Network", "IpAddressV4", "is", "10.0.0.0/8")), (Ids{1, 4}));
    EXPECT_EQ(select("TcpIpConnect", conditionXml("Network", "IpAddressV6", "is", "2001:db8::/32")), (Ids{2}));
    // The ports 22, 25 and 80 are below 100, while 443 and 8080 are not.
    EXPECT_EQ(select("TcpIpConnect", conditionXml("Network", "Port", "less", "100")), (Ids{2, 3, 4}));
    // Events 1 and 3 point to the same directory row, which holds this host name in lower case.
    EXPECT_EQ(select("TcpIpConnect", conditionXml("Network", "Hostname", "is", "WWW.Example.com")), (Ids{1, 3}));
    EXPECT_EQ(select("HttpRequest", conditionXml("Network", "Url", "starts", "http://EXAMPLE")), (Ids{5}));
    EXPECT_EQ(select("TcpIpProtocolIdentified", conditionXml("Network", "Protocol", "is", "SMTP")), (Ids{3}));
    EXPECT_EQ(select("TcpIpProtocolIdentified", conditionXml("Network", "Inbound", "is", "true")), (Ids{3}));
    // Event 4 alone: the events without a protocol row have no stored direction, and that is not
    // counted as false.
    EXPECT_EQ(select("TcpIpProtocolIdentified", conditionXml("Network", "Inbound", "is", "false")), (Ids{4}));
    // For an accept the direction is fixed by the operation type and not read from the rows, so
    // all five match; for a connect the same condition matches none.
    EXPECT_EQ(select("TcpIpAccept", conditionXml("Network", "Inbound", "is", "true")), (Ids{1, 2, 3, 4, 5}));
    EXPECT_EQ(select("TcpIpConnect", conditionXml("Network", "Inbound", "is", "true")), (Ids{}));
}

}  // namespace network_provider_test
