/*
 * Checks the module component of the rule engine in two ways: in memory, where a provider binds an
 * event and reads the module's record from a fake cache, and in SQL, where conditions become joins
 * and clauses that run on stored rows. The in-memory tests share a fixture with two records, a
 * fixed clock and the cache's lookup counters. Their path leads from event to bind to property
 * text, or from rule XML to compiled condition to evaluation. The SQL tests set the scope on the
 * translation context before they create a translator or translate a condition, because joins and
 * aliases depend on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cloud/modinfo/IModuleInfoCache.h"
#include "common/utils/Ticks.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WmiExecutionEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/ClientModuleProvider.h"
#include "rules/providers/ModulePropertyTable.h"
#include "rules/providers/ModuleProvider.h"
#include "rules/sql/IRulesPropertiesProvidersSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/SqlJoinBuilder.h"
#include "support/FakeTimeSource.h"
#include "tests/rules/providers/ComponentRuleSite.h"
#include "tests/rules/providers/FakeModuleCache.h"
#include "tests/rules/providers/StoredEventTables.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

namespace module_provider_test
{

using rules::ConditionValue;
using rules::EOperationType;
using Module = utils::UniqueModuleIdentifier;

// Ties an event's clientId to the key of originByComputer. If the two differ, no origin is stored
// under the event's computer and the PE row cannot give its expected origin of 3.
constexpr std::int32_t kComputer = 5;
// A fixed current time keeps day counts repeatable: a near miss 36 hours before it gives 36 / 24 =
// 1 whole day, the value the Mach-O row expects.
const utils::TimePoint kNow = utils::TimePoint(utils::Ticks(17'000'000'000'000'000));

// Fills the 20 bytes with one value, so the expected text is easy to build: fill 0x11 reads as
// repeated("11", 20). The other hashes stay unset, so the cache has to find the record by SHA-1
// alone.
Module sha1Module(std::uint8_t fill)
{
    Module module;
    module.sha1.emplace().fill(fill);
    return module;
}

// The SHA-256 counterpart: 32 equal bytes and no SHA-1, so a SHA-1 in the results can come from
// nowhere but a record.
Module sha256Module(std::uint8_t fill)
{
    Module module;
    module.sha256.emplace().fill(fill);
    return module;
}

// Appends the whole string count times, so with two hex digits the count is in bytes:
// repeated("11", 20) has 40 characters. A count of zero or less gives an empty string.
std::string repeated(const char* byte, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += byte;
    return out;
}

// A DLL-load event of the module on the test computer: the operation's module is the library.
std::unique_ptr<events::DllLoadEvent> dllLoad(const Module& module)
{
    auto event =
        std::make_unique<events::DllLoadEvent>(nullptr, utils::TimePoint{}, 3, events::FileTarget{}, module, false);
    // Set after construction; the computer is what chooses among the origins kept with a cache
    // entry.
    event->clientId = kComputer;
    return event;
}

// A PE library with every field, a Mach-O executable near-missed 36 hours ago, and cloud data.
class ModuleProviderTest : public ::testing::Test
{
protected:
    ModuleProviderTest()
    {
        // The record carries both hashes, so an event that knows just one still finds it and the
        // provider can report the other: the PE row looks up by SHA-1 and expects the SHA-256 text
        // too.
        da::ModuleMetadata pe(Module(sha1Module(0x11).sha1, sha256Module(0x22).sha256));
        pe.md5.emplace().fill(0x33);
        pe.signerName = u"Microsoft Windows";
        pe.packerName = u"UPX";
        // The rule conditions below reach this number both by the name TRUSTED and by the digits
        // 90.
        pe.signatureType = 90;
        pe.whitelistType = 1;
        pe.fileSize = 4096;
        // 0x104 is 0x100 plus 4. Bit 4 makes the module a DLL, and 0x100 is the bit that the SQL
        // clause for the company name tests as 256.
        pe.moduleFlags = 0x104;
        pe.foreskScore = 7;
        da::PEMetadata metadata;
        metadata.emulationStatus = 2;
        // The texts are in mixed case while the expected values are lower case, so the provider
        // has to fold them.
        metadata.fileVersionInfo = {
            u"Microsoft Corporation", u"Shell", u"Windows", u"10.0", u"10.0.1", u"Shell32", u"SHELL32.DLL"};
        pe.moduleTypeMetadata = metadata;
        // The tags and the origins belong to the cache entry, not to the metadata record, so they
        // are set through the reference that add returns.
        auto& peEntry = cache.add(pe);
        peEntry.tags = da::ModuleTagSet{u"Signed", u"LOLBin"};
        peEntry.originByComputer[kComputer] = 3;

        da::ModuleMetadata macho(sha256Module(0x44));
        // 0x200 marks Mach-O and sets none of the library or native bits, so this record also
        // counts as an executable.
        macho.moduleFlags = 0x200;
        macho.lastNearMissReport = kNow - utils::Ticks(36 * utils::kTicksPerHour);
        // The signature id doubles as the signer name: the Mach-O row expects com.apple.finder at
        // index 0 as well as at index 10.
        macho.moduleTypeMetadata = da::MachoMetadata{
            true, u"com.Apple.Finder", da::MachoFileSignatureInfo{u"TEAM1", {u"Apple Root CA", u"Developer ID"}}};
        cache.add(macho);
    }

    // The score flag decides whether ForeskScore exists at index 30; without it the table ends at
    // 29. The provider works on the fixture's own cache, which is why the lookup counters can be
    // checked afterwards.
    std::unique_ptr<rules::IPropertiesProvider> moduleProvider(bool withScore = true)
    {
        return rules::createModuleProvider(cache, time, withScore);
    }

    componenttest::FakeModuleCache cache;
    vqtest::FakeTimeSource time{kNow};
};

// Reads by index, so the result has the property order that the expected lists must follow, with
// 31 entries when the score is included.
std::vector<std::string> allValues(rules::IPropertiesProvider& provider)
{
    std::vector<std::string> values;
    for (unsigned index = 0; index < provider.propertyCount(); ++index)
        values.push_back(componenttest::propertyValueText(provider, index));
    return values;
}

// Each row lists one text per property in index order. A property inserted in the middle shifts
// the entries after it in all three rows.
TEST_F(ModuleProviderTest, RecordsGiveTheirValues)
{
    // Marks a property without a value, which is not the same as false or 0.
    const std::string none = "-";
    // A known record without a near miss reports the largest 64-bit number instead of no value. A
    // condition such as less than 2 days is then decided as False rather than left Unknown.
    const std::string noNearMiss = std::to_string(std::numeric_limits<std::int64_t>::max());
    struct Row
    {
        const char* what;
        Module module;
        std::vector<std::string> values;
    };
    // For the last row the cache holds no record, so the SHA-1 from the event is the one value
    // left. The type flags are missing too, not false, since there are no bits to test.
    const std::vector<Row> rows{
        {"PE library",
         sha1Module(0x11),
         {"microsoft windows",
          "microsoft corporation",
          "shell",
          "windows",
          "10.0",
          "10.0.1",
          "shell32",
          "shell32.dll",
          "upx",
          none,
          none,
          none,
          repeated("11", 20),
          repeated("33", 16),
          repeated("22", 32),
          "90",
          "1",
          "2",
          "4096",
          "3",
          "true",
          "false",
          "false",
          "false",
          "false",
          "true",
          noNearMiss,
          none,
          none,
          "{lolbin,signed}",
          "7"}},
        {"Mach-O executable",
         sha256Module(0x44),
         {"com.apple.finder",
          none,
          none,
          none,
          none,
          none,
          none,
          none,
          none,
          none,
          "com.apple.finder",
          "team1",
          none,
          none,
          repeated("44", 32),
          none,
          none,
          none,
          none,
          none,
          "false",
          "true",
          "false",
          "true",
          "false",
          "false",
          "1",
          "{apple root ca,developer id}",
          "true",
          none,
          none}},
        {"module the cache does not know",
         sha1Module(0x55),
         {none, none, none, none, none, none, none, none, none, none, none, none, repeated("55", 20),
          none, none, none, none, none, none, none, none, none, none, none, none, none,
          none, none, none, none, none}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto provider = moduleProvider();
        rulestest::FakeEvaluationCtx context;
        const auto event = dllLoad(row.module);
        context.currentEvent = event.get();
        // Binding must succeed for the unknown module as well: a hash is enough, and the record is
        // asked for when a property is read.
        ASSERT_TRUE(provider->bind(context));
        EXPECT_EQ(allValues(*provider), row.values);
        // A clone keeps the record and serves the same values from its own copy.
        EXPECT_EQ(allValues(*provider->clone()), row.values);
    }
}

// Builds a cache with a single record per row, so the derived values depend on that row's flags,
// cloud status and signature type and not on the fixture's records.
TEST_F(ModuleProviderTest, TypeFlagsAndWhitelistDerivation)
{
    struct FlagRow
    {
        std::uint32_t flags;
        const char* dll;
        const char* exe;
        const char* native;
    };
    // Bit 8 wins over bit 4: 12 is 8 + 4 and gives native, not DLL. 4 and 0x1000 each mark a
    // library, and with none of these bits the module counts as an executable, so exactly one
    // answer is true in each row.
    for (const FlagRow& row : {FlagRow{4, "true", "false", "false"}, FlagRow{12, "false", "false", "true"},
                               FlagRow{0, "false", "true", "false"}, FlagRow{0x1000, "true", "false", "false"}})
    {
        SCOPED_TRACE(row.flags);
        componenttest::FakeModuleCache flagged;
        da::ModuleMetadata record(sha1Module(1));
        record.moduleFlags = row.flags;
        flagged.add(record);
        // Leaving out the score does not move the flag properties, because it has the last index.
        const auto provider = rules::createModuleProvider(flagged, time, false);
        rulestest::FakeEvaluationCtx context;
        const auto event = dllLoad(sha1Module(1));
        context.currentEvent = event.get();
        ASSERT_TRUE(provider->bind(context));
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleIsDll), row.dll);
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleIsExe), row.exe);
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleIsNative), row.native);
    }

    struct WhitelistRow
    {
        std::optional<std::uint32_t> cloudStatus;  // no cloud data at all when unset and !cloud
        bool cloud;
        std::optional<std::int32_t> signatureType;
        const char* expected;
    };
    // Cloud status 1 gives 2 at signature type 80. Status 0 gives 3 when the signature type is 90,
    // and 0 when it is 80 or unset. Without a status there is no value, even at signature type 90,
    // since these records have no whitelistType; the fixture's PE record has one and reports it
    // without cloud data.
    for (const WhitelistRow& row :
         {WhitelistRow{1, true, 80, "2"}, WhitelistRow{0, true, 90, "3"}, WhitelistRow{0, true, 80, "0"},
          WhitelistRow{0, true, std::nullopt, "0"}, WhitelistRow{std::nullopt, true, std::nullopt, "-"},
          WhitelistRow{std::nullopt, false, 90, "-"}})
    {
        componenttest::FakeModuleCache clouded;
        da::ModuleMetadata record(sha1Module(2));
        record.signatureType = row.signatureType;
        auto& entry = clouded.add(record);
        if (row.cloud)
            entry.cloud =
                cloudutils::CloudData{std::nullopt, std::nullopt, row.cloudStatus, std::nullopt, std::nullopt};
        const auto provider = rules::createModuleProvider(clouded, time, true);
        rulestest::FakeEvaluationCtx context;
        const auto event = dllLoad(sha1Module(2));
        context.currentEvent = event.get();
        ASSERT_TRUE(provider->bind(context));
        // The fallbacks 99 and -1 appear in the failure message only and take no part in the
        // comparison.
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleWhitelist), row.expected)
            << "cloud status " << row.cloudStatus.value_or(99) << ", signature " << row.signatureType.value_or(-1);
    }
}

// Pins down when the provider reuses a record. The counters add up over the whole test, so the
// expected totals depend on the order of the reads.
TEST_F(ModuleProviderTest, RecordIsFetchedOncePerModule)
{
    const auto provider = moduleProvider();
    rulestest::FakeEvaluationCtx context;
    const auto first = dllLoad(sha1Module(0x11));
    // The same module as first, but known by both hashes. The fetched record has to be recognised
    // by the hash they share, not by equal identifiers.
    const auto again = dllLoad(Module(sha1Module(0x11).sha1, sha256Module(0x22).sha256));
    const auto other = dllLoad(sha256Module(0x44));
    for (const events::DllLoadEvent* event : {first.get(), again.get()})
    {
        context.currentEvent = event;
        ASSERT_TRUE(provider->bind(context));
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleCompanyName), "microsoft corporation");
        EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleTags), "{lolbin,signed}");
        provider->reset();  // as the evaluator does after every event
    }
    // Two events with a reset after each, yet one lookup for the record and one for the tags:
    // reset must not drop the fetched record.
    EXPECT_EQ(cache.recordLookups, 1);
    EXPECT_EQ(cache.tagLookups, 1);

    context.currentEvent = other.get();
    ASSERT_TRUE(provider->bind(context));
    // The Mach-O record has no company, so a leftover PE record would show up here as a wrong
    // text.
    EXPECT_EQ(componenttest::propertyValueText(*provider, rules::ModuleCompanyName), "-");
    EXPECT_EQ(cache.recordLookups, 2);

    // An unknown module is asked for at every request; an event without hashes binds nothing.
    const auto unknown = dllLoad(sha1Module(0x77));
    context.currentEvent = unknown.get();
    ASSERT_TRUE(provider->bind(context));
    (void)componenttest::propertyValueText(*provider, rules::ModuleCompanyName);
    (void)componenttest::propertyValueText(*provider, rules::ModuleFileSize);
    // The two earlier lookups plus one for each of the two reads. A miss is not remembered, so a
    // record that reaches the cache later can still be found.
    EXPECT_EQ(cache.recordLookups, 4);
    const auto hashless = dllLoad(Module{});
    context.currentEvent = hashless.get();
    EXPECT_FALSE(provider->bind(context));
}

// The two components share their property indices and differ in the process they look at. The
// client gets the PE module and the target the Mach-O one, so a mix-up would flip IsMacho.
TEST_F(ModuleProviderTest, ClientModuleFollowsTheWmiClient)
{
    auto client = std::make_shared<events::ProcessInfo>();
    client->imageIdentity = sha1Module(0x11);
    auto target = std::make_shared<events::ProcessInfo>();
    target->imageIdentity = sha256Module(0x44);
    events::WmiExecutionEvent wmi(nullptr, utils::TimePoint{});
    wmi.clientProcess = client;
    wmi.targetProcess = target;
    rulestest::FakeEvaluationCtx context;
    context.currentEvent = &wmi;

    const auto module = moduleProvider();
    const auto clientModule = rules::createClientModuleProvider(cache, time, true);
    EXPECT_EQ(clientModule->componentName(), u"ClientModule");
    // For a WMI event Module takes the executable of the target process, and ClientModule that of
    // the client.
    ASSERT_TRUE(module->bind(context));
    ASSERT_TRUE(clientModule->bind(context));
    EXPECT_EQ(componenttest::propertyValueText(*module, rules::ModuleIsMacho), "true");
    EXPECT_EQ(componenttest::propertyValueText(*clientModule, rules::ModuleIsMacho), "false");
    EXPECT_EQ(componenttest::propertyValueText(*clientModule, rules::ModuleSignerName), "microsoft windows");
    // ClientModule has no SQL form. The null context does not matter, as the call is expected to
    // end in the refusal.
    EXPECT_EQ(sqltest::refusal([&] { (void)clientModule->createSqlTranslator(nullptr); }),
              "Translator for provider ClientModule is not implemented!");

    // On a process of the chain both read that process's executable, not the library the event loads.
    const auto load = dllLoad(sha256Module(0x44));
    context.currentEvent = load.get();
    context.process = client.get();
    context.processScope = true;
    // With processScope set, the process outranks the event: the SHA-1 belongs to the client's
    // executable, while the loaded library has none.
    ASSERT_TRUE(module->bind(context));
    EXPECT_EQ(componenttest::propertyValueText(*module, rules::ModuleSha1), repeated("11", 20));
    // Just the flag changes; context.process stays set. The next bind moves back to the event's
    // library without a reset in between, and neither that event nor its record has a SHA-1.
    context.processScope = false;
    ASSERT_TRUE(module->bind(context));
    EXPECT_EQ(componenttest::propertyValueText(*module, rules::ModuleSha1), "-");
}

// Covers the property table of both variants first and then compiled rule conditions. A condition
// has three results: True, False, and Unknown when the value it needs is missing.
TEST_F(ModuleProviderTest, VariantsValueNamesAndRuleConditions)
{
    const auto narrow = moduleProvider(false);
    const auto wide = moduleProvider(true);
    unsigned index = 0;
    EXPECT_EQ(narrow->propertyCount(), 30u);
    EXPECT_FALSE(narrow->findProperty(u"ForeskScore", index));
    // 30 is one past the last index of the narrow table, and the name lookup answers null there.
    EXPECT_EQ(narrow->propertyName(30), nullptr);
    // Names match without regard to case, and the index is handed back through the second
    // argument: the score follows the 30 shared properties.
    EXPECT_TRUE(wide->findProperty(u"foreskscore", index));
    EXPECT_EQ(index, 30u);
    EXPECT_TRUE(wide->findProperty(u"SFXNAME", index));
    // Tags are not offered, yet the condition on Tags below compiles and evaluates to True. Being
    // offered and being usable are separate things.
    EXPECT_FALSE(wide->isPropertyOffered(rules::ModuleTags));
    EXPECT_TRUE(wide->isPropertyOffered(rules::ModuleSha1));
    // An empty list means no restriction by operation type: the SQL test at the end uses Module
    // conditions in WriteFile, LoadDLL and CodeInjection.
    EXPECT_TRUE(wide->allowedOperationTypes().empty());

    // The engine's set takes both module components from their factories.
    componenttest::ComponentRuleSite site;
    // The score choice passed here has to reach the providers that the factories create; the count
    // of 31 below confirms it.
    for (const rules::PropertiesProviderFactory& factory :
         rules::moduleInfoPropertiesProviderFactories(cache, time, true))
        ASSERT_TRUE(site.providers.add(factory()));
    ASSERT_NE(site.providers.find(u"clientmodule"), nullptr);
    EXPECT_EQ(site.providers.find(u"MODULE")->propertyCount(), 31u);
    using componenttest::conditionXml;
    // The element decides what compiles, not which module is read. Evaluation follows
    // context.processScope, which is not switched on here, so these conditions read the event's
    // library.
    const auto inProcess = [&](const std::string& condition) {
        return site.condition("<process>" + condition + "</process>");
    };
    // A rule may give a value name, matched without regard to case, or its digits; both forms
    // match the PE record.
    const auto trusted = inProcess(conditionXml("Module", "SignatureType", "is", "TRUSTED"));
    const auto digits = inProcess(conditionXml("Module", "SignatureType", "is", "90"));
    const auto present = inProcess(conditionXml("Module", "SignatureType", "is", "present"));
    // This is the value named Unknown, not the undecided result ConditionValue::Unknown. For a
    // module without a record the condition does not match but stays undecided.
    const auto unknown = inProcess(conditionXml("Module", "SignatureType", "is", "Unknown"));
    const auto company = inProcess(conditionXml("Module", "CompanyName", "starts", "MICROSOFT"));
    const auto md5 = inProcess(conditionXml("Module", "MD5", "is", repeated("33", 16)));
    const auto sha256 = inProcess(conditionXml("Module", "Sha256", "is", repeated("AB", 32)));
    const auto nearMiss = inProcess(conditionXml("Module", "DaysSinceLastNearMiss", "less", "2"));
    const auto tag = inProcess(conditionXml("Module", "Tags", "contains", "LOLBIN"));

    rules::ConditionId id = 0;
    // A SHA-1 has 40 hex digits, so 39 and 41 are the lengths on either side. The check happens
    // while the rule compiles, before an event is seen.
    for (const char* wrong : {"39", "41"})
    {
        const std::string value = repeated("a", std::stoi(wrong));
        EXPECT_EQ(site.compile("<process>" + conditionXml("Module", "Sha1", "is", value) + "</process>", id),
                  "\"" + value + "\" is not a valid value for the property Sha1");
    }
    // The length is right, but g is not a hex digit. Just the presence of an error text is
    // checked, not its wording.
    EXPECT_NE(site.compile("<process>" + conditionXml("Module", "Sha1", "is", repeated("g", 40)) + "</process>", id),
              "");

    rulestest::FakeEvaluationCtx context;
    const auto pe = dllLoad(sha1Module(0x11));
    context.currentEvent = pe.get();
    EXPECT_EQ(site.evaluate(trusted, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(digits, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(present, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(company, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(md5, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(nearMiss, context), ConditionValue::False);
    EXPECT_EQ(site.evaluate(tag, context), ConditionValue::True);

    // Unknown to the cache: the event's own SHA-256 still matches, the record's texts are undecided.
    const auto unknownModule = dllLoad(sha256Module(0xab));
    context.currentEvent = unknownModule.get();
    // The rule says AB and the event holds 0xab bytes, so the case of the digits in a rule does
    // not matter.
    EXPECT_EQ(site.evaluate(sha256, context), ConditionValue::True);
    EXPECT_EQ(site.evaluate(company, context), ConditionValue::Unknown);
    EXPECT_EQ(site.evaluate(unknown, context), ConditionValue::Unknown);

    const auto macho = dllLoad(sha256Module(0x44));
    context.currentEvent = macho.get();
    // 36 hours count as 1 day, and 1 is less than 2.
    EXPECT_EQ(site.evaluate(nearMiss, context), ConditionValue::True);
    // A known record without a company gives the same undecided result as a missing record.
    EXPECT_EQ(site.evaluate(company, context), ConditionValue::Unknown);
}

TEST(ModuleProviderSqlTest, ClausesFollowScopeAndOperation)
{
    sqltest::SqlServerQuotingConnection connection;
    const auto catalogue = vqtest::shippedMySqlCatalogue();
    sqltest::TestSqlContext context(*catalogue, connection);
    componenttest::FakeModuleCache cache;
    vqtest::FakeTimeSource time;
    const auto provider = rules::createModuleProvider(cache, time, true);
    std::string seen;
    // Takes the place of the comparison that a rule condition supplies. It notes which column or
    // expression the translator offers and returns c, so the resulting clause shows exactly what
    // the translator wraps around the comparison.
    const auto comparator = [&seen](const rules::SQLPropertyAccessStatement& access) {
        seen = std::visit(
            [](const auto& alternative) -> std::string {
                // The alternatives are told apart by their members at compile time; one with
                // neither a column nor an expression leaves the noted text empty.
                if constexpr (requires { alternative.column; })
                    return alternative.column;
                else if constexpr (requires { alternative.expression; })
                    return alternative.expression;
                else
                    return "";
            },
            access.access);
        return std::string("c");
    };

    context.setConditionScope(rules::SqlConditionScope_ParentProcess);
    // Created after the scope is set, and created anew after each change of scope, because the
    // table aliases follow the scope.
    auto translator = provider->createSqlTranslator(&context);
    // The join leans on the alias parent_event_processes without adding it, so the builder of the
    // statement has to join the process rows first.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(rules::ModuleCompanyName, EOperationType::CreateProcess),
              std::vector<std::string>{"LEFT JOIN modules AS parent_event_modules ON "
                                       "(parent_event_modules.moduleId = parent_event_processes.moduleId)"});
    // The company column also holds Mach-O signature ids, so the clause accepts a row only when
    // bit 256 is set.
    EXPECT_EQ(
        translator->getPropertyConditionStatement(rules::ModuleCompanyName, comparator, EOperationType::CreateProcess),
        "(c AND parent_event_modules.module_type_flags & 256 > 0)");
    EXPECT_EQ(seen, "parent_event_modules.companyName");

    context.setConditionScope(rules::SqlConditionScope_Operation);
    translator = provider->createSqlTranslator(&context);
    // The order is fixed: the second join refers to events_additional_module, which the first
    // brings in. Matching groupId with events.client picks the origin for the event's own
    // computer.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(rules::ModuleFileOrigin, EOperationType::LoadDLL),
              (std::vector<std::string>{rules::additionalModuleJoin(),
                                        "LEFT JOIN modules_statistics AS event_additional_module_modules_statistics ON "
                                        "(event_additional_module_modules_statistics.groupId = events.client) AND "
                                        "(event_additional_module_modules_statistics.moduleId = "
                                        "events_additional_module.moduleId)"}));
    EXPECT_EQ(translator->getPropertyConditionStatement(rules::ModuleFileOrigin, comparator, EOperationType::LoadDLL),
              "c");
    EXPECT_EQ(seen, "event_additional_module_modules_statistics.fileOrigin");
    // For an injection the module is that of the target process, so the target's process row has
    // to be joined before its module.
    EXPECT_EQ(translator->getPropertyTableJoinStatement(rules::ModuleSha256, EOperationType::CodeInjection),
              (std::vector<std::string>{rules::targetProcessJoin(),
                                        "LEFT JOIN modules AS event_target_modules ON "
                                        "(event_target_modules.moduleId = event_target_processes.moduleId)"}));
    (void)translator->getPropertyConditionStatement(rules::ModuleSha256, comparator, EOperationType::CodeInjection);
    EXPECT_EQ(seen, "event_target_modules.sha256");
    (void)translator->getPropertyTableJoinStatement(rules::ModuleIsDll, EOperationType::WriteFile);
    (void)translator->getPropertyConditionStatement(rules::ModuleIsDll, comparator, EOperationType::WriteFile);
    // The same rule as in memory, in one expression: not bit 8, and at least one of 4, 4096 or
    // 8192. In MySQL & binds tighter than > and NOT looser, so the first part reads as NOT ((flags
    // & 8) > 0). For flags 12 that part is false, and so is the whole.
    EXPECT_EQ(seen, "(NOT event_modules.module_type_flags & 8 > 0 AND (event_modules.module_type_flags & 4 > 0 OR "
                    "event_modules.module_type_flags & 4096 > 0 OR event_modules.module_type_flags & 8192 > 0))");

    for (const std::int32_t scope : {rules::SqlConditionScope_EventProcess, rules::SqlConditionScope_Operation})
    {
        context.setConditionScope(scope);
        translator = provider->createSqlTranslator(&context);
        const bool operation = scope == rules::SqlConditionScope_Operation;
        // By the order of the value lists these are the near-miss days, the names from the Mach-O
        // signature, the tags and the score. They work in memory but have to be refused here. 28
        // is left out because MachoIsProtected does translate.
        for (const unsigned index : {26u, 27u, 29u, 30u})
        {
            EXPECT_EQ(sqltest::refusal(
                          [&] { (void)translator->getPropertyTableJoinStatement(index, EOperationType::LoadDLL); }),
                      operation ? "ModuleProviderSQLTranslator::getOperationPropertyTableJoinStatement unsupported "
                                  "translation"
                                : "ModuleProviderSQLTranslator::getProcessPropertyTableJoinStatement unsupported "
                                  "translation");
            // Joins and conditions are refused separately, so each call has to check the index
            // itself. The text for joins depends on the scope; this one does not.
            EXPECT_EQ(sqltest::refusal([&] {
                          (void)translator->getPropertyConditionStatement(index, comparator, EOperationType::LoadDLL);
                      }),
                      "ModuleProviderSQLTranslator::getProcessPropertyConditionStatement unsupported translation");
        }
    }
}

// Runs translated conditions on real rows. The operation name steers the translation and does not
// filter events: WriteFile conditions also return event 5, which is stored as an injection.
TEST(ModuleProviderSqlTest, TranslatedConditionsSelectStoredEvents)
{
    componenttest::StoredEventTables store("rulemod");
    // 260 is 256 + 4, a PE library; 512 is a Mach-O executable; 12 is 8 + 4, a native module
    // without bit 256.
    store.execute("INSERT INTO modules (moduleId, sha1, sha256, companyName, processSignType, fileSize, "
                  "module_type_flags, emulationStatus) VALUES "
                  "(1, UNHEX(REPEAT('11', 20)), NULL, 'Microsoft Corporation', 90, 4096, 260, 0), "
                  "(2, NULL, UNHEX(REPEAT('44', 32)), 'com.apple.finder', NULL, NULL, 512, 1), "
                  "(3, NULL, UNHEX(REPEAT('66', 32)), NULL, 80, NULL, 12, NULL)");
    // Process 10 is the parent of 11, and 11 the parent of 12; they run modules 1, 2 and 3 in that
    // order.
    store.execute("INSERT INTO processes VALUES (1, 10, NULL, 1), (1, 11, 10, 2), (1, 12, 11, 3)");
    // 1-3 run by processes 10-12; 4 a library load by process 11; 5 an injection from 10 into 12.
    store.execute("INSERT INTO events (eventId, client, process, targetProcess) VALUES (1, 1, 10, NULL), "
                  "(2, 1, 11, NULL), (3, 1, 12, NULL), (4, 1, 11, NULL), (5, 1, 10, 12)");
    // Event 4 now has two modules: module 2 through its process 11, and module 1 as the loaded
    // library.
    store.execute("INSERT INTO events_additional_module VALUES (4, 1)");
    store.execute("INSERT INTO modules_statistics VALUES (1, 1, 0), (2, 1, 5)");

    // The cache stays empty, so the selected events can come from the tables alone.
    componenttest::FakeModuleCache cache;
    vqtest::FakeTimeSource time;
    componenttest::ComponentRuleSite site;
    ASSERT_TRUE(site.providers.add(rules::createModuleProvider(cache, time, true)));
    using Ids = std::set<std::int64_t>;
    using componenttest::conditionXml;
    // The statement builder joins the process rows of a process scope itself.
    const auto select = [&](std::int32_t scope, const char* operation, const std::string& condition) {
        // Has to come before the translation below, which takes the scope from this context.
        store.context.setConditionScope(scope);
        const EOperationType type = rules::operationTypeFromName(utils::toWide(operation));
        const std::string element =
            scope == rules::SqlConditionScope_Operation
                ? std::string("<operation type='") + operation + "'>" + condition + "</operation>"
                : "<process>" + condition + "</process>";
        rules::RuleSqlStatements statements = site.sql(site.condition(element), type, store.context);
        std::vector<std::string> joins;
        if (scope != rules::SqlConditionScope_Operation)
            joins.push_back(rules::eventProcessJoin("processes", rules::ESqlJoinType::Left));
        if (scope == rules::SqlConditionScope_ParentProcess)
            joins.push_back(rules::parentProcessJoin());
        // The process joins go in front because the module joins refer to their aliases, with the
        // event's process ahead of its parent. In operation scope nothing is added, as the
        // translator supplies the joins itself.
        statements.joins.insert(statements.joins.begin(), joins.begin(), joins.end());
        return store.select(statements);
    };
    const auto process = rules::SqlConditionScope_EventProcess;
    const auto parent = rules::SqlConditionScope_ParentProcess;
    const auto operation = rules::SqlConditionScope_Operation;
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "CompanyName", "is", "MICROSOFT CORPORATION")),
              (Ids{1, 5}));
    // The Mach-O signature id shares the company column; the type flags keep them apart.
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "CompanyName", "is", "com.apple.finder")), (Ids{}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "MachoSignatureId", "is", "COM.Apple.Finder")),
              (Ids{2, 4}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "MachoIsProtected", "is", "1")), (Ids{2, 4}));
    // Module 3 has bit 4 as well, but its bit 8 rules it out, so event 3 is missing.
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "IsDLL", "is", "true")), (Ids{1, 5}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "IsExe", "is", "true")), (Ids{2, 4}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "IsNative", "is", "true")), (Ids{3}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "SignatureType", "is", "Trusted")), (Ids{1, 5}));
    EXPECT_EQ(select(process, "WriteFile", conditionXml("Module", "FileOrigin", "is", "RDP")), (Ids{1, 5}));
    // Process 11 has the parent 10, which runs module 1, so the events of process 11 match. The
    // parent of 12 runs module 2.
    EXPECT_EQ(select(parent, "WriteFile", conditionXml("Module", "Sha1", "is", repeated("11", 20))), (Ids{2, 4}));
    // Events 1 and 5 also reach module 1 and its 4096 bytes, but through their process; event 4
    // alone loads it as a library.
    EXPECT_EQ(select(operation, "LoadDLL", conditionXml("Module", "FileSize", "greater", "1000")), (Ids{4}));
    // Process 12 is the target in event 5. Event 3 is run by that process but has no target, so it
    // is not selected.
    EXPECT_EQ(select(operation, "CodeInjection", conditionXml("Module", "Sha256", "is", repeated("66", 32))), (Ids{5}));
    // For a write the operation's module is that of the acting process, here process 11.
    EXPECT_EQ(select(operation, "WriteFile", conditionXml("Module", "Sha256", "is", repeated("44", 32))), (Ids{2, 4}));
}

}  // namespace module_provider_test
