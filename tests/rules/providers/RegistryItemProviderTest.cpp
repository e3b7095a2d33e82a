/*
 * Tests the registry component of rules in its two forms: reading values from an event in memory,
 * and translating conditions to SQL over stored events. In memory, a provider is bound to a
 * context's current event and then asked for its key, value length, text and number. The SQL tests
 * first compare statement texts and refusals, then run translated conditions against filled tables
 * and compare the selected event ids. Both forms use the same condition XML, compiled through a
 * rule site.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "events/model/PrefixedPath.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/RegistryItemProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "tests/rules/providers/ComponentRuleSite.h"
#include "tests/rules/providers/StoredEventTables.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

namespace registry_item_provider_test
{

using rules::ConditionValue;
using rules::EOperationType;
using rules::RegistryItemProvider;

constexpr std::uint32_t kHklm = 11;

// Builds an event with the given type and a key under kHklm. A nullopt value means the event
// carries no value at all, which differs from a value of size 0 without data.
std::unique_ptr<events::RegistryEvent> registryEvent(std::int32_t type, std::u16string key,
                                                     std::optional<events::RegistryValue> value)
{
    auto event = std::make_unique<events::RegistryEvent>(nullptr, utils::TimePoint{});
    event->type = type;
    event->registryKey = events::FileTarget(events::PrefixedPath(kHklm, std::move(key)));
    event->registryValue = std::move(value);
    return event;
}

// Reads the properties in index order, so the expected lists must keep the order Key, ValueLength,
// StringValue, IntValue. A property without a value reads as "-".
std::vector<std::string> allValues(RegistryItemProvider& provider)
{
    std::vector<std::string> values;
    for (unsigned index = 0; index < provider.propertyCount(); ++index)
        values.push_back(componenttest::propertyValueText(provider, index));
    return values;
}

TEST(RegistryItemProviderTest, ValuesFollowTheKindOfData)
{
    using Value = events::RegistryValue;
    struct Row
    {
        const char* what;
        std::unique_ptr<events::RegistryEvent> event;
        std::vector<std::string> values;  // Key, ValueLength, StringValue, IntValue
    };
    // Row owns its event through a unique_ptr and cannot be copied, so the rows are pushed one by
    // one instead of coming from an initializer list.
    std::vector<Row> rows;
    // The length is reported as the event gives it, not counted from the text: the path has 17
    // characters, yet 24 is expected.
    rows.push_back({"text value, lower-cased as rule values are",
                    registryEvent(36, u"Software\\Run", Value{24, std::u16string(u"C:\\Tools\\Evil.EXE")}),
                    {"11:software\\run", "24", "c:\\tools\\evil.exe", "-"}});
    // The signed -1 comes out as an unsigned 64-bit number, 2^64 - 1.
    rows.push_back({"numeric value",
                    registryEvent(36, u"System\\Policy", Value{8, std::int64_t{-1}}),
                    {"11:system\\policy", "8", "-", "18446744073709551615"}});
    rows.push_back({"binary value",
                    registryEvent(36, u"Data", Value{3, std::vector<std::uint8_t>{1, 2, 3}}),
                    {"11:data", "3", "-", "-"}});
    // A present value of size 0 gives the length "0", while the deleted key in the next row has no
    // value and gives "-".
    rows.push_back(
        {"size without data", registryEvent(37, u"Data", Value{0, std::monostate{}}), {"11:data", "0", "-", "-"}});
    rows.push_back({"key deleted, no value",
                    registryEvent(34, u"Software\\Gone", std::nullopt),
                    {"11:software\\gone", "-", "-", "-"}});
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RegistryItemProvider provider;
        rulestest::FakeEvaluationCtx context;
        context.currentEvent = row.event.get();
        ASSERT_TRUE(provider.bind(context));
        EXPECT_EQ(allValues(provider), row.values);
        // The copy is taken while the provider is still bound, so it must carry the bound values;
        // only afterwards does reset empty the original.
        const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
        EXPECT_EQ(allValues(static_cast<RegistryItemProvider&>(*copy)), row.values);
        provider.reset();
        EXPECT_EQ(allValues(provider), std::vector<std::string>(4, "-"));
    }
}

// One provider is bound again and again without a reset between, so a value left over from an
// earlier bind would show up in a later check.
TEST(RegistryItemProviderTest, EveryBindLooksAtTheEventAgain)
{
    RegistryItemProvider provider;
    rulestest::FakeEvaluationCtx context;
    const auto first = registryEvent(36, u"A", events::RegistryValue{2, std::u16string(u"One")});
    const auto second = registryEvent(34, u"B", std::nullopt);
    context.currentEvent = first.get();
    // The event is a fitting one, but bind refuses it while the context is in process scope.
    context.processScope = true;
    EXPECT_FALSE(provider.bind(context));
    context.processScope = false;
    ASSERT_TRUE(provider.bind(context));
    EXPECT_EQ(componenttest::propertyValueText(provider, RegistryItemProvider::StringValue), "one");
    context.currentEvent = second.get();
    ASSERT_TRUE(provider.bind(context));
    // The text "one" from the first event must be gone, since the second event has only a key.
    EXPECT_EQ(allValues(provider), (std::vector<std::string>{"11:b", "-", "-", "-"}));

    // An event of another class makes bind fail, and the values of the previous event must be
    // cleared as well.
    events::TcpIpEvent other(nullptr, utils::TimePoint{}, 12, u"");
    context.currentEvent = &other;
    EXPECT_FALSE(provider.bind(context));
    EXPECT_EQ(allValues(provider), std::vector<std::string>(4, "-"));
}

TEST(RegistryItemProviderTest, RuleConditionsMatchTheEventsTheyDescribe)
{
    componenttest::ComponentRuleSite site;
    using componenttest::conditionXml;
    const auto key =
        site.condition("<operation type='RegSetValue'>" +
                       conditionXml("RegistryItem", "Key", "starts", "HKLM\\SOFTWARE\\Microsoft") + "</operation>");
    // Component and property names are written in lower case here and still compile, so their
    // lookup ignores case.
    const auto text =
        site.condition("<operation type='RegSetValue'>" +
                       conditionXml("registryitem", "stringvalue", "ends", "\\EVIL.exe") + "</operation>");
    const auto number = site.condition("<operation type='RegSetValue'>" +
                                       conditionXml("RegistryItem", "IntValue", "is", "1") + "</operation>");

    const auto run = registryEvent(36, u"Software\\Microsoft\\Windows\\Run",
                                   events::RegistryValue{20, std::u16string(u"C:\\Temp\\Evil.Exe")});
    const auto flag = registryEvent(36, u"Software\\Other", events::RegistryValue{4, std::int64_t{1}});
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = run.get();
    EXPECT_EQ(site.evaluate(key, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(text, context), ConditionValue::True);
    // The event holds text, so the numeric condition has nothing to compare and gives Unknown.
    // False is kept for a value that is present and does not match, as with the key of the second
    // event below.
    EXPECT_EQ(site.evaluate(number, context), ConditionValue::Unknown);
    context.currentEvent = flag.get();
    EXPECT_EQ(site.evaluate(key, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(text, context), ConditionValue::Unknown);
    EXPECT_EQ(site.evaluate(number, context), ConditionValue::True);
    // The same event gave True just above; in process scope the provider does not bind, so the
    // result turns Unknown.
    context.processScope = true;
    EXPECT_EQ(site.evaluate(number, context), ConditionValue::Unknown);

    // The operation type is checked when the rule is compiled, so a wrong one is reported as an
    // error text before any event is seen.
    rules::ConditionId id = 0;
    EXPECT_EQ(site.compile("<operation type='WriteFile'>" + conditionXml("RegistryItem", "IntValue", "is", "1") +
                               "</operation>",
                           id),
              "\"WriteFile\" is not a valid operation type for a condition with the component \"RegistryItem\" "
              "(valid are: \"'RegSetValue', 'RegDeleteKey', 'RegDeleteValue', 'RegRenameKey'\")");
}

TEST(RegistryItemProviderTest, SqlClausesAndRefusals)
{
    sqltest::SqlServerQuotingConnection connection;
    const auto catalogue = vqtest::shippedMySqlCatalogue();
    sqltest::TestSqlContext context(*catalogue, connection);
    const RegistryItemProvider provider;
    // The refusal comes from creating the translator, not from using it, so the scope has to be
    // switched back to the operation before the next creation.
    context.setConditionScope(rules::SqlConditionScope_EventProcess);
    EXPECT_EQ(sqltest::refusal([&] { (void)provider.createSqlTranslator(&context); }),
              "RegistryItemProviderSQLTranslator can not provide statements for processes!");

    context.setConditionScope(rules::SqlConditionScope_Operation);
    const auto translator = provider.createSqlTranslator(&context);
    // The length comes from the events table itself, so no join is needed.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(RegistryItemProvider::ValueLength, EOperationType::RegSetValue),
              std::vector<std::string>{});
    std::string column;
    // Takes the place of the code that builds a comparison: it notes the column expression it is
    // offered and returns a fixed text. Getting "c" back shows that the translator returns what
    // the callback built.
    const auto capture = [&column](const rules::SQLPropertyAccessStatement& access) {
        column = std::get<rules::ScalarAccess>(access.access).column;
        return std::string("c");
    };
    EXPECT_EQ(translator->getPropertyConditionStatement(RegistryItemProvider::ValueLength, capture,
                                                        EOperationType::RegSetValue),
              "c");
    // The port column holds the length plus one, so a stored 21 stands for a length of 20.
    EXPECT_EQ(column, "events.port - 1");
    // The order of the joins matters: the second one refers to the alias that the first one
    // introduces.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(RegistryItemProvider::StringValue, EOperationType::RegSetValue),
              (std::vector<std::string>{"LEFT JOIN stored_registry_entries AS event_registry_entries ON "
                                        "(event_registry_entries.eventId = events.eventId)",
                                        "LEFT JOIN stored_registry_strings AS event_registry_strings ON "
                                        "(event_registry_strings.stringValueId = "
                                        "event_registry_entries.stringValueId)"}));
    // The properties have the indexes 0 to 3, so 4 is the first one past the end.
    EXPECT_EQ(
        sqltest::refusal([&] { (void)translator->getPropertyTableJoinStatement(4, EOperationType::RegSetValue); }),
        "RegistryItemProviderSQLTranslator::getPropertyTableJoinStatement unsupported property");
    EXPECT_EQ(sqltest::refusal(
                  [&] { (void)translator->getPropertyConditionStatement(4, capture, EOperationType::RegSetValue); }),
              "RegistryItemProviderSQLTranslator::getPropertyConditionStatement unsupported property");
}

TEST(RegistryItemProviderTest, TranslatedConditionsSelectStoredEvents)
{
    componenttest::StoredEventTables store("rulereg");
    store.execute("INSERT INTO files VALUES (1, 'run'), (2, 'policy'), (3, 'gone')");
    // Backslashes are escaped twice, once for C++ and once for the SQL literal, so four here store
    // one. A key is the directory name followed by the file name: row 1 gives
    // software\microsoft\windows\run.
    store.execute("INSERT INTO directories VALUES (1, 'software\\\\microsoft\\\\windows\\\\'), "
                  "(2, 'system\\\\'), (3, 'software\\\\')");
    // 1 text value, 2 numeric value, 3 key deleted without value, 4 empty binary value.
    store.execute("INSERT INTO events (eventId, fileId, dirId, port, mountPoint) VALUES (1, 1, 1, 21, 11), "
                  "(2, 2, 2, 9, 11), (3, 3, 3, NULL, 11), (4, 2, 2, 1, 10)");
    store.execute("INSERT INTO stored_registry_strings VALUES (1, 'C:\\\\Temp\\\\Evil.exe')");
    // Event 1 points to string 1 and has no number; event 2 has the number 7 and no string. Events
    // 3 and 4 have no entry here.
    store.execute("INSERT INTO stored_registry_entries VALUES (1, 1, NULL), (2, NULL, 7)");

    componenttest::ComponentRuleSite site;
    store.context.setConditionScope(rules::SqlConditionScope_Operation);
    // Compiles the condition, translates it in the operation scope set above and runs it. The
    // operation does not narrow the rows: the deleted key, event 3, is still selected below.
    const auto select = [&](const std::string& condition) {
        const auto id = site.condition("<operation type='RegSetValue'>" + condition + "</operation>");
        return store.select(site.sql(id, EOperationType::RegSetValue, store.context));
    };
    using componenttest::conditionXml;
    using Ids = std::set<std::int64_t>;
    EXPECT_EQ(select(conditionXml("RegistryItem", "Key", "is", "HKLM\\Software\\Microsoft\\Windows\\Run")), (Ids{1}));
    EXPECT_EQ(select(conditionXml("RegistryItem", "Key", "starts", "HKLM\\SOFTWARE\\")), (Ids{1, 3}));
    // A suffix says nothing about the root key, so event 4 with mount point 10 is selected beside
    // event 2 with 11.
    EXPECT_EQ(select(conditionXml("RegistryItem", "Key", "ends", "\\policy")), (Ids{2, 4}));
    EXPECT_EQ(select(conditionXml("RegistryItem", "ValueLength", "is", "20")), (Ids{1}));
    // The stored ports 21, 9 and 1 give the lengths 20, 8 and 0, so events 2 and 4 match. Event 3
    // has a NULL port, and a comparison with NULL selects nothing.
    EXPECT_EQ(select(conditionXml("RegistryItem", "ValueLength", "less", "9")), (Ids{2, 4}));
    EXPECT_EQ(select(conditionXml("RegistryItem", "StringValue", "ends", "\\EVIL.EXE")), (Ids{1}));
    EXPECT_EQ(select(conditionXml("RegistryItem", "IntValue", "is", "7")), (Ids{2}));
}

}  // namespace registry_item_provider_test
