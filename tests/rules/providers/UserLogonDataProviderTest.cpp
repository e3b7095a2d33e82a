/*
 * Checks how a logon event turns into rule properties, in three stages. Events built by two
 * helpers are bound to a provider through a fake evaluation context and read back by readLogon,
 * which reports presence and values together. Rule conditions are then compiled and evaluated
 * against an event, and finally the same component is translated to SQL and run over stored
 * logons. A provider must be bound before it has values and is reset before it takes the next
 * event. The SQL tests share one database for the suite, while each test gets its own site of
 * compiled conditions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "events/model/DnsResolveEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/UserLogonDataProvider.h"
#include "tests/rules/providers/ProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

using events::UserLogonActivityEvent;
using events::UserRemoteLogonActivityEvent;
using rules::ConditionValue;
using rules::EOperationType;
using rules::UserLogonDataProvider;

namespace
{

using LogonTestType = UserLogonActivityEvent::LogonType;

// Builds the plain logon class, which gets no host, address, port or elevation here. A provider
// bound to it should therefore report the logon type, package and process and nothing else.
UserLogonActivityEvent localLogonTestEvent()
{
    UserLogonActivityEvent event(nullptr, utils::TimePoint{}, 1);
    event.logonType = LogonTestType{2};
    event.authenticationPackageName = u"Negotiate";
    event.logonProcessName = u"User32";
    return event;
}

// Only the address and port vary between callers. The alternative held by the address variant
// decides which IP property appears: IPv4 bytes, IPv6 bytes, or neither for std::monostate. The
// texts contain capitals so that a provider that stopped lower-casing them would be noticed.
UserRemoteLogonActivityEvent remoteLogonTestEvent(utils::IpAddressVariant address, std::uint16_t port)
{
    UserRemoteLogonActivityEvent event(nullptr, utils::TimePoint{}, 1);
    event.logonType = LogonTestType{10};
    event.authenticationPackageName = u"NTLM";
    event.logonProcessName = u"NtLmSsp";
    event.elevatedToken = true;
    event.hostname = u"WORKSTATION-7";
    event.address = utils::IpAddress{address, port};
    return event;
}

// Which properties have a value, as a string of 0 and 1 by index, and the values read.
struct LogonTestReading
{
    // Grows by one character for each property asked for, so positions follow the order of the
    // calls in readLogon.
    std::string present;
    std::int64_t logonType = -1;
    std::int64_t port = -1;
    std::u16string hostname;
    std::u16string package;
    std::u16string process;
    std::uint32_t v4 = 0;
    rules::IpV6AddressBytes v6{};
    bool elevated = false;
};

// Asks for the eight properties in a fixed order and copies each view's value whether or not the
// call succeeded. A value therefore means something only where its character in present is 1. The
// texts are copied into owned strings, so a reading stays usable after the provider is reset or
// bound again.
LogonTestReading readLogon(UserLogonDataProvider& provider)
{
    LogonTestReading reading;
    // Appends rather than writing to an index, so moving or inserting a getProperty call below
    // shifts every expected string in these tests.
    const auto mark = [&](bool present) { reading.present += present ? '1' : '0'; };
    rules::PropertyTypeView<rules::PT_Integer> number;
    rules::PropertyTypeView<rules::PT_String> text;
    rules::PropertyTypeView<rules::PT_IpAddressV4> v4;
    rules::PropertyTypeView<rules::PT_IpAddressV6> v6;
    rules::PropertyTypeView<rules::PT_Bool> flag;
    mark(provider.getProperty(UserLogonDataProvider::LogonType, &number));
    reading.logonType = number.value;
    mark(provider.getProperty(UserLogonDataProvider::Hostname, &text));
    reading.hostname = text.value;
    // The same view served LogonType just before. Without this, a logon that has no port could
    // show its logon type there, such as 2 for the local event.
    number.value = -1;
    mark(provider.getProperty(UserLogonDataProvider::Port, &number));
    reading.port = number.value;
    mark(provider.getProperty(UserLogonDataProvider::IpAddressV4, &v4));
    reading.v4 = v4.value;
    mark(provider.getProperty(UserLogonDataProvider::IpAddressV6, &v6));
    reading.v6 = v6.value;
    mark(provider.getProperty(UserLogonDataProvider::AuthenticationPackageName, &text));
    reading.package = text.value;
    mark(provider.getProperty(UserLogonDataProvider::LogonProcessName, &text));
    reading.process = text.value;
    mark(provider.getProperty(UserLogonDataProvider::ElevatedToken, &flag));
    reading.elevated = flag.value;
    return reading;
}

// Runs in two parts: first which properties are present for five shapes of logon, then the values
// themselves for one IPv4 and one IPv6 logon.
TEST(UserLogonDataProviderTest, PropertiesFollowTheKindOfLogon)
{
    const rules::IpV6AddressBytes v6{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xab, 0xcd};
    const UserLogonActivityEvent local = localLogonTestEvent();
    const UserRemoteLogonActivityEvent fromV4 = remoteLogonTestEvent(utils::IpV4Bytes{192, 168, 1, 20}, 3389);
    const UserRemoteLogonActivityEvent fromV6 = remoteLogonTestEvent(utils::IpV6Bytes(v6), 445);
    // The port is given but the address is empty. The expected string has 0 at index 2, because a
    // port is reported only together with an address.
    const UserRemoteLogonActivityEvent noAddress = remoteLogonTestEvent(std::monostate{}, 445);
    UserRemoteLogonActivityEvent bare(nullptr, utils::TimePoint{}, 1);
    // Only the logon type is assigned. The package and process names are still expected as
    // present, while the hostname, which is not assigned either, is expected as absent. The two
    // kinds of text thus differ in how a missing value shows.
    bare.logonType = LogonTestType{3};

    struct Case
    {
        const char* what;
        const events::BaseEvent* event;
        std::string present;  // LogonType Hostname Port V4 V6 Package Process Elevated
    };
    // Read a pattern from left to right against the order noted in Case. For example, 11110111 has
    // its one 0 at index 4, so an IPv4 logon has everything except IpAddressV6.
    const std::vector<Case> cases = {
        {"local", &local, "10000110"},
        {"remote over IPv4", &fromV4, "11110111"},
        {"remote over IPv6", &fromV6, "11101111"},
        {"remote without address family", &noAddress, "11000111"},
        {"remote without host, address or flag", &bare, "10000110"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = c.event;
        // A new provider for each case keeps values of the previous event from hiding a missing
        // one.
        UserLogonDataProvider provider;
        ASSERT_TRUE(provider.bind(context));
        EXPECT_EQ(readLogon(provider).present, c.present);
    }

    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &fromV4;
    UserLogonDataProvider provider;
    ASSERT_TRUE(provider.bind(context));
    const LogonTestReading reading = readLogon(provider);
    EXPECT_EQ(reading.logonType, 10);
    EXPECT_EQ(reading.port, 3389);
    // Texts are kept lower-cased: rule values are lower-cased when the rule is compiled.
    EXPECT_EQ(reading.hostname, u"workstation-7");
    EXPECT_EQ(reading.package, u"ntlm");
    EXPECT_EQ(reading.process, u"ntlmssp");
    EXPECT_TRUE(reading.elevated);
    // The address is compared byte by byte in memory, with 192 first. Comparing it with an integer
    // constant would make the result depend on the byte order of the machine.
    const std::uint8_t expected[4] = {192, 168, 1, 20};
    EXPECT_EQ(std::memcmp(&reading.v4, expected, 4), 0);

    context.currentEvent = &fromV6;
    // The provider still holds the IPv4 logon, so it is reset before it is bound to the IPv6 one.
    provider.reset();
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(readLogon(provider).v6, v6);
}

// Covers when bind must return false, and what reset and clone do to values that are already
// bound.
TEST(UserLogonDataProviderTest, RefusesProcessesAndOtherEventsAndForgetsOnReset)
{
    const UserRemoteLogonActivityEvent remote = remoteLogonTestEvent(utils::IpV4Bytes{10, 0, 0, 1}, 22);
    const UserLogonActivityEvent local = localLogonTestEvent();
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &remote;
    // The event is one the provider accepts, so the refusal below can come only from the process
    // scope. The same provider then binds without a reset, which shows that a refused bind does
    // not block a later one.
    context.processScope = true;
    UserLogonDataProvider provider;
    EXPECT_FALSE(provider.bind(context));
    context.processScope = false;
    ASSERT_TRUE(provider.bind(context));

    // The remote details of one logon do not stay for the next, local one.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    // The copy was taken while the remote logon was bound. Resetting the original must leave the
    // copy's values alone, which the last reading of the copy confirms with 11110111.
    provider.reset();
    // Reading after reset and before the next bind is allowed and finds all eight properties
    // absent.
    EXPECT_EQ(readLogon(provider).present, "00000000");
    context.currentEvent = &local;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(readLogon(provider).present, "10000110");
    EXPECT_EQ(readLogon(static_cast<UserLogonDataProvider&>(*copy)).present, "11110111");

    provider.reset();
    const events::DnsResolveEvent dns(nullptr, utils::TimePoint{});
    context.currentEvent = &dns;
    EXPECT_FALSE(provider.bind(context));
}

// Follows logon type names from direct parsing, through compiled conditions, to the error text for
// a name that is not known.
TEST(UserLogonDataProviderTest, LogonTypeNamesAndRuleConditions)
{
    UserLogonDataProvider provider;
    struct Case
    {
        std::u16string text;
        std::optional<std::int64_t> value;
    };
    // Names match in any case but only as a whole: RemoteInteractive gives 10, while its
    // beginning, Remote, gives no value. An empty text gives none either, whereas Unknown is a
    // real name with the value 0.
    const std::vector<Case> names = {
        {u"interactive", 2},        {u"REMOTEINTERACTIVE", 10}, {u"Unknown", 0},     {u"NetworkCleartext", 8},
        {u"cachedinteractive", 11}, {u"Remote", std::nullopt},  {u"", std::nullopt},
    };
    for (const Case& c : names)
    {
        rules::PropertyTypeValue<rules::PT_Integer> value;
        EXPECT_EQ(provider.parseNamedValue(UserLogonDataProvider::LogonType, c.text, value), c.value.has_value());
        if (c.value)
        {
            EXPECT_EQ(value.value, *c.value);
        }
    }
    rules::PropertyTypeValue<rules::PT_Integer> value;
    // Interactive is a valid name, but only for LogonType. Asked for Port, the provider must
    // refuse it.
    EXPECT_FALSE(provider.parseNamedValue(UserLogonDataProvider::Port, u"Interactive", value));

    providertest::ProviderTestSite site;
    std::vector<std::u16string> rejected;
    site.providers = rules::PropertiesProviderSet::fromFactories(rules::builtInPropertiesProviderFactories(), rejected);
    // Puts the arguments unescaped into single-quoted XML attributes, so a value must not contain
    // an apostrophe or XML markup. The result is an id used below as an index into site.table.
    const auto condition = [&](const std::string& property, const std::string& op, const std::string& v) {
        return site.operationCondition("UserLogin", "<condition component='UserLogonData' property='" + property +
                                                        "' condition='" + op + "' value='" + v + "'/>");
    };
    const auto remoteInteractive = condition("LogonType", "is", "RemoteInteractive");
    // The property name is in lower case and the value is a plain number, and both compile. The
    // event's type is 10, so the answer is False rather than Unknown.
    const auto six = condition("logontype", "is", "6");
    const auto ntlm = condition("AuthenticationPackageName", "is", "NTLM");
    const auto host = condition("Hostname", "starts", "Workstation");
    const auto subnet = condition("IpAddressV4", "is", "10.0.0.0/8");
    const auto elevated = condition("ElevatedToken", "is", "true");
    // A prefix length of 0 fits any IPv6 address. If the result is not True, the reason is that
    // the event has no such address, not that the address differs.
    const auto v6 = condition("IpAddressV6", "is", "::/0");

    const UserRemoteLogonActivityEvent remote = remoteLogonTestEvent(utils::IpV4Bytes{10, 1, 2, 3}, 3389);
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &remote;
    context.operation = EOperationType::UserLogin;
    EXPECT_EQ(site.table[remoteInteractive]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[six]->evaluate(context).value, ConditionValue::False);
    EXPECT_EQ(site.table[ntlm]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[host]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[subnet]->evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(site.table[elevated]->evaluate(context).value, ConditionValue::True);
    // An address of the other family is absent: the condition is undecided, not false.
    EXPECT_EQ(site.table[v6]->evaluate(context).value, ConditionValue::Unknown);

    // Receives the id on success. Here only the returned error text matters, and it quotes the
    // value as the rule wrote it.
    rules::ConditionId id = 0;
    EXPECT_EQ(site.compile("<operation type='UserLogin'><condition component='UserLogonData' property='LogonType' "
                           "condition='is' value='Remote'/></operation>",
                           id),
              "\"Remote\" is not a valid value for the property LogonType");
}

// Creating the database once for the suite is enough because the tests only read it. The site is
// an ordinary member, so condition ids from one test mean nothing in another.
class UserLogonDataProviderSqlTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        database = std::make_unique<providertest::StoredEventsDatabase>();
        // A stored logon borrows general tables: the hostname is found through dirId in
        // directories and the address text through fileId in files.
        database->execute("INSERT INTO directories VALUES (1, 'WORKSTATION-7'), (2, 'server-1')");
        database->execute("INSERT INTO files VALUES (1, '10.1.2.3'), (2, 'fe80::abcd'), (3, '192.168.1.20')");
        // Event 20 is a remote logon over IPv4, 21 one over IPv6, and 22 a local one with NULL for
        // host, address and port. Event 23 shares its host with 20 but has another address and
        // port.
        database->execute("INSERT INTO events (eventId, dirId, fileId, port) VALUES "
                          "(20, 1, 1, 3389), (21, 2, 2, 445), (22, NULL, NULL, NULL), (23, 1, 3, 22)");
        // The values go in by position: event id, logon type, package, process, elevation. Event
        // 23 stores its texts in lower case and 20 in mixed case, so a comparison that minds case
        // would lose one of them.
        database->execute("INSERT INTO events_user_data VALUES (20, 10, 'NTLM', 'NtLmSsp', 1), "
                          "(21, 3, 'Kerberos', 'Kerberos', 0), (22, 2, 'Negotiate', 'User32', NULL), "
                          "(23, 10, 'ntlm', 'ntlmssp', 0)");
    }
    // Releases the database when the suite ends instead of leaving it to static destruction at
    // program exit.
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override { site.add(std::make_unique<UserLogonDataProvider>()); }

    rules::ConditionId condition(const std::string& operation, const std::string& property, const std::string& op,
                                 const std::string& value)
    {
        return site.operationCondition(operation, "<condition component='UserLogonData' property='" + property +
                                                      "' condition='" + op + "' value='" + value + "'/>");
    }

    static inline std::unique_ptr<providertest::StoredEventsDatabase> database;
    providertest::ProviderTestSite site;
};

// Each case compiles one condition, runs the resulting SQL and compares the set of event ids, so
// row order does not matter.
TEST_F(UserLogonDataProviderSqlTest, EveryPropertySelectsItsStoredLogons)
{
    struct Case
    {
        std::string property;
        std::string op;
        std::string value;
        std::set<long long> expected;
    };
    const std::vector<Case> cases = {
        {"LogonType", "is", "RemoteInteractive", {20, 23}},
        {"Hostname", "is", "workstation-7", {20, 23}},
        {"Port", "greater", "1000", {20}},
        {"IpAddressV4", "is", "10.0.0.0/8", {20}},
        {"IpAddressV6", "is", "fe80::/16", {21}},
        {"AuthenticationPackageName", "is", "ntlm", {20, 23}},
        {"LogonProcessName", "starts", "kerb", {21}},
        {"ElevatedToken", "is", "true", {20}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.property);
        EXPECT_EQ(database->select(site, condition("UserLogin", c.property, c.op, c.value), EOperationType::UserLogin),
                  c.expected);
    }
    // A logoff answers its logon type through the user-data record.
    EXPECT_EQ(database->select(site, condition("UserLogout", "LogonType", "is", "2"), EOperationType::UserLogout),
              (std::set<long long>{22}));
}

TEST_F(UserLogonDataProviderSqlTest, OtherOperationsAndProcessesAreRefused)
{
    // The value is of no importance, since translation is expected to fail before any row is
    // compared.
    const auto hostname = condition("UserLogin", "Hostname", "is", "a");
    auto& context = database->context;
    // Sets the scope on every call because the context is shared, then returns the message of the
    // refusal. The condition is compiled once and only its translation varies, so the two messages
    // below differ by operation and scope alone.
    const auto translate = [&](rules::ConditionId id, EOperationType operation, rules::SqlConditionScope scope) {
        return sqltest::refusal([&] {
            context.setConditionScope(scope);
            (void)site.table[id]->convertToSqlStatements(site.table, operation, &context);
        });
    };
    EXPECT_EQ(translate(hostname, EOperationType::UserLogout, rules::SqlConditionScope_Operation),
              "UserLogonDataProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(translate(hostname, EOperationType::UserLogin, rules::SqlConditionScope_EventProcess),
              "UserLogonDataProviderSQLTranslator can not provide statements for processes!");
}

}  // namespace
