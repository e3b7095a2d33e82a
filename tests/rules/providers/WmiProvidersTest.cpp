// The WMI components, read from real query, execution and persistence events.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ActivityProviderTesting.h"
#include "events/model/UserInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "rules/providers/WmiExecutionProvider.h"
#include "rules/providers/WmiPersistenceProvider.h"
#include "rules/providers/WmiQueryProvider.h"

namespace wmiproviderstest
{

using activitytest::EventContext;
using activitytest::read;
using rules::ConditionValue;

// Owns one event for each provider under test. The contexts in the tests point into it, so it has
// to outlive them. Texts are in mixed case to show lower-casing, and the two local flags differ so
// that both values of the property are read.
struct WmiEvents
{
    WmiEvents()
    {
        query.query = u"SELECT * FROM Win32_Process WHERE Name='lsass.exe'";
        query.local = false;
        query.clientMachineFQDN = u"DC-01.Corp.Example";
        execution.className = u"Win32_Process";
        execution.methodName = u"Create";
        execution.commandLine = u"PowerShell.exe -Enc SQBFAFgA";
        execution.local = true;
        execution.clientMachineFQDN = u"WS-07.Corp.Example";
        // The first, third and fourth values come back as the user's name, SID and name use. The
        // field is optional, and a later test step empties it.
        persistence.triggeringUser = events::UserInfo{u"Admin", u"", u"S-1-5-21-500", 1};
        persistence.filterName = u"BotFilter";
        persistence.filterQuery = u"SELECT * FROM __InstanceModificationEvent";
        persistence.consumerName = u"BotConsumer";
        persistence.handler = u"CommandLineEventConsumer: C:\\Tools\\Run.EXE";
    }

    // The members get their constructor arguments here, and the constructor body then fills in the
    // fields.
    events::WmiQueryEvent query{nullptr, utils::TimePoint{}};
    events::WmiExecutionEvent execution{nullptr, utils::TimePoint{}};
    events::WmiPersistenceEvent persistence{nullptr, utils::TimePoint{}};
};

// Tries every provider with every event, first for the operation itself and then at process level.
TEST(WmiProvidersTest, EachProviderBindsOnlyToItsOwnEventAndNotFromAProcess)
{
    WmiEvents wmi;
    // Events and providers are listed in the same order, so bind must succeed exactly where the
    // two indexes are equal.
    const events::BaseEvent* all[] = {&wmi.query, &wmi.execution, &wmi.persistence};
    std::unique_ptr<rules::IPropertiesProvider> providers[] = {
        rules::createWmiQueryProvider(), rules::createWmiExecutionProvider(), rules::createWmiPersistenceProvider()};
    for (std::size_t p = 0; p < 3; ++p)
    {
        for (std::size_t e = 0; e < 3; ++e)
        {
            EventContext operation(all[e]);
            EXPECT_EQ(providers[p]->bind(operation), p == e) << p << " " << e;
            // Clears the values of a successful bind, so the process-level attempt starts from an
            // unbound provider.
            providers[p]->reset();
            EventContext processLevel(all[e], true);
            EXPECT_FALSE(providers[p]->bind(processLevel));
        }
    }
}

// Takes each provider through bind and read, and adds clone, reset and a second bind where values
// could be carried over by mistake.
TEST(WmiProvidersTest, ValuesOfTheThreeEvents)
{
    WmiEvents wmi;
    rules::WmiQueryProvider query;
    EventContext queryContext(&wmi.query);
    ASSERT_TRUE(query.bind(queryContext));
    EXPECT_EQ(read<rules::PT_String>(query, 0), u"select * from win32_process where name='lsass.exe'");
    // The value read is an optional, so this demands a flag that is present and false. An absent
    // flag would not pass.
    EXPECT_EQ(read<rules::PT_Bool>(query, 1), false);
    EXPECT_EQ(read<rules::PT_String>(query, 2), u"dc-01.corp.example");

    rules::WmiExecutionProvider execution;
    using E = rules::WmiExecutionProvider;
    EventContext executionContext(&wmi.execution);
    ASSERT_TRUE(execution.bind(executionContext));
    EXPECT_EQ(read<rules::PT_String>(execution, E::ClassName), u"win32_process");
    EXPECT_EQ(read<rules::PT_String>(execution, E::MethodName), u"create");
    EXPECT_EQ(read<rules::PT_String>(execution, E::CommandLine), u"powershell.exe -enc sqbfafga");
    // Case-sensitive properties have their own type and return the text as the event holds it,
    // while CommandLine gives the lower-cased form of the same text.
    EXPECT_EQ(read<rules::PT_CaseSensitiveString>(execution, E::CaseSensitiveCommandLine),
              u"PowerShell.exe -Enc SQBFAFgA");
    EXPECT_EQ(read<rules::PT_Bool>(execution, E::IsLocal), true);
    EXPECT_EQ(read<rules::PT_String>(execution, E::ClientMachineFQDN), u"ws-07.corp.example");
    // A clone carries the bound values; after reset the next event's command line is read anew.
    const std::unique_ptr<rules::IPropertiesProvider> copy = execution.clone();
    EXPECT_EQ(read<rules::PT_String>(*copy, E::CommandLine), u"powershell.exe -enc sqbfafga");
    execution.reset();
    // The context still points to this event, so changing the field and binding again is enough to
    // present new content. If reset kept the earlier lower-cased command line, the last check
    // would still see powershell.exe.
    wmi.execution.commandLine = u"CMD /C Whoami";
    ASSERT_TRUE(execution.bind(executionContext));
    EXPECT_EQ(read<rules::PT_String>(execution, E::CommandLine), u"cmd /c whoami");

    rules::WmiPersistenceProvider persistence;
    using W = rules::WmiPersistenceProvider;
    EventContext persistenceContext(&wmi.persistence);
    ASSERT_TRUE(persistence.bind(persistenceContext));
    EXPECT_EQ(read<rules::PT_String>(persistence, W::TriggeringUserSid), u"s-1-5-21-500");
    EXPECT_EQ(read<rules::PT_String>(persistence, W::TriggeringUserName), u"admin");
    EXPECT_EQ(read<rules::PT_Integer>(persistence, W::TriggeringUserSidNameUse), 1);
    EXPECT_EQ(read<rules::PT_String>(persistence, W::EventFilterName), u"botfilter");
    EXPECT_EQ(read<rules::PT_String>(persistence, W::Query), u"select * from __instancemodificationevent");
    EXPECT_EQ(read<rules::PT_String>(persistence, W::EventConsumerName), u"botconsumer");
    EXPECT_EQ(read<rules::PT_String>(persistence, W::Handler), u"commandlineeventconsumer: c:\\tools\\run.exe");
    EXPECT_EQ(read<rules::PT_CaseSensitiveString>(persistence, W::CaseSensitiveHandler),
              u"CommandLineEventConsumer: C:\\Tools\\Run.EXE");

    // The next event names no triggering user: the user's values are gone, the rest are there.
    persistence.reset();
    // Empties the optional user inside the event. The reset on the line before is a different one
    // and clears the provider.
    wmi.persistence.triggeringUser.reset();
    ASSERT_TRUE(persistence.bind(persistenceContext));
    // Tests that there is no value at all, which is stricter than finding an empty text or a 0.
    EXPECT_FALSE(read<rules::PT_String>(persistence, W::TriggeringUserSid));
    EXPECT_FALSE(read<rules::PT_String>(persistence, W::TriggeringUserName));
    EXPECT_FALSE(read<rules::PT_Integer>(persistence, W::TriggeringUserSidNameUse));
    EXPECT_EQ(read<rules::PT_String>(persistence, W::EventFilterName), u"botfilter");
}

// Compiles every condition with one site and evaluates each against the event named in its case.
TEST(WmiProvidersTest, RuleValuesWrittenInAnyCaseMatch)
{
    WmiEvents wmi;
    activitytest::RuleSite site;
    const auto condition = [&](const std::string& component, const std::string& property, const std::string& op,
                               const std::string& value) {
        // The value is in double quotes, so it may contain apostrophes but no double quotes. The
        // operation type is WmiQuery even for the other two components, so whether a condition can
        // be decided depends on the event in the context.
        return site.condition("<operation type='WmiQuery'><condition component='" + component + "' property='" +
                              property + "' condition='" + op + "' value=\"" + value + "\"/></operation>");
    };
    EventContext query(&wmi.query);
    EventContext execution(&wmi.execution);
    EventContext persistence(&wmi.persistence);
    // The two -ENC cases differ only in the property. CommandLine matches because both sides are
    // lower-cased, but the case-sensitive one fails because the event says -Enc. The last case
    // asks a query event for a persistence handler, which leaves the condition undecided.
    const struct
    {
        rules::ConditionId id;
        EventContext* context;
        ConditionValue expected;
    } cases[] = {
        {condition("WmiQueryInfo", "Query", "contains", "Win32_Process"), &query, ConditionValue::True},
        {condition("WmiQueryInfo", "ClientMachineFQDN", "ends", ".Corp.Example"), &query, ConditionValue::True},
        {condition("WmiQueryInfo", "IsLocal", "is", "true"), &query, ConditionValue::False},
        {condition("WmiExecutionInfo", "ClassName", "is", "Win32_Process"), &execution, ConditionValue::True},
        {condition("WmiExecutionInfo", "MethodName", "is", "Create"), &execution, ConditionValue::True},
        {condition("WmiExecutionInfo", "CommandLine", "contains", "-ENC"), &execution, ConditionValue::True},
        {condition("WmiExecutionInfo", "CaseSensitiveCommandLine", "contains", "-ENC"), &execution,
         ConditionValue::False},
        {condition("WmiExecutionInfo", "CaseSensitiveCommandLine", "contains", "-Enc"), &execution,
         ConditionValue::True},
        {condition("WmiPersistenceInfo", "EventConsumerName", "is", "BotConsumer"), &persistence, ConditionValue::True},
        {condition("WmiPersistenceInfo", "TriggeringUserSid", "starts", "S-1-5-21"), &persistence,
         ConditionValue::True},
        {condition("WmiPersistenceInfo", "TriggeringUserSidNameUse", "is", "1"), &persistence, ConditionValue::True},
        {condition("WmiPersistenceInfo", "Handler", "ends", "Run.exe"), &persistence, ConditionValue::True},
        {condition("WmiPersistenceInfo", "Handler", "ends", "Run.exe"), &query, ConditionValue::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(site.evaluate(c.id, *c.context), c.expected) << c.id;

    // The number 1 compiled for this property above, but the name User does not. Unlike SidNameUse
    // of the account components, it takes no names.
    rules::ConditionId refused = 0;
    EXPECT_EQ(site.compile("<operation type='WmiPersistence'><condition component='WmiPersistenceInfo' "
                           "property='TriggeringUserSidNameUse' condition='is' value='User'/></operation>",
                           refused),
              "\"User\" is not a valid value for the property TriggeringUserSidNameUse");
}

}  // namespace wmiproviderstest
