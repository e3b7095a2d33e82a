#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RenameTestProvider.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/EvaluationCtx.h"
#include "rules/providers/PropertiesProviderSet.h"
#include "rules/providers/PropertyEditorListing.h"
#include "rules/providers/ProviderTextCache.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"

using events::BaseEvent;
using events::FileRenameEvent;
using events::FileTargetDetails;
using events::ProcessInfo;

namespace
{

using rules::ConditionResult;
using rules::ConditionValue;
using rules::EComparisonOperator;
using vqtest::RenameTestProvider;

using NameIs = rules::PropertyComparator<rules::PT_String, EComparisonOperator::Is>;
using KeyIs = rules::PropertyComparator<rules::PT_Integer, EComparisonOperator::Is>;
using NameEmpty = rules::PropertyComparator<rules::PT_String, EComparisonOperator::IsEmpty>;

std::shared_ptr<ProcessInfo> renameTestProcess(std::int64_t key)
{
    auto process = std::make_shared<ProcessInfo>();
    process->uniqueIdentifier = key;
    return process;
}

FileRenameEvent renameTestEvent(std::int64_t processKey, std::optional<std::string> newName)
{
    FileRenameEvent event(renameTestProcess(processKey), utils::TimePoint{});
    if (newName)
        event.newFile.details = FileTargetDetails{*newName};
    return event;
}

// A real evaluation context over an empty condition table, started on one event at a time.
class ProviderBindingTest : public ::testing::Test
{
protected:
    void start(const BaseEvent& event)
    {
        context.classifiedEvent().classify(&event);
        context.init(context.classifiedEvent());
    }

    vqtest::RecordingReporter reporter{Debug};
    rules::ConditionTable conditions;
    vqtest::FakeTimeSource time;
    rules::EvaluationCtx context{reporter, 0, conditions, nullptr, time};
};

TEST(PropertiesProviderCRTTest, FindsPropertiesIgnoringCaseAndOnlyByTheirExactNames)
{
    const RenameTestProvider provider;
    struct Case
    {
        std::u16string name;
        bool found;
        unsigned index;
    };
    const std::vector<Case> cases = {
        {u"NewName", true, 0},    {u"newname", true, 0},   {u"NEWNAME", true, 0},
        {u"processKEY", true, 1}, {u"Details", true, 2},   {u"New Name", false, 0},
        {u"NewNam", false, 0},    {u"NewNames", false, 0}, {u"", false, 0},
    };
    for (const Case& c : cases)
    {
        unsigned index = 99;
        EXPECT_EQ(provider.findProperty(c.name, index), c.found) << std::string(c.name.begin(), c.name.end());
        if (c.found)
        {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(PropertiesProviderCRTTest, TableAnswersNamesTypesAndCachingAndOutOfRangeGivesNullAndTypeZero)
{
    const RenameTestProvider provider;
    EXPECT_EQ(provider.propertyCount(), 4u);
    EXPECT_EQ(provider.componentName(), u"RenameTest");
    EXPECT_EQ(std::u16string_view(provider.propertyName(1)), u"ProcessKey");
    EXPECT_EQ(provider.propertyType(1, 3), rules::PT_Integer);
    EXPECT_EQ(provider.propertyType(3, 0), rules::PT_Bool);
    EXPECT_FALSE(provider.isPropertyCacheable(0));
    EXPECT_TRUE(provider.isPropertyCacheable(1));
    EXPECT_EQ(provider.propertyName(4), nullptr);
    EXPECT_EQ(provider.propertyType(4, 0), rules::PT_String);
    ASSERT_EQ(provider.allowedOperationTypes().size(), 1u);
    EXPECT_EQ(provider.allowedOperationTypes()[0], rules::EOperationType::RenameFile);
    EXPECT_EQ(provider.conflictingActions(0), 0u);
    EXPECT_TRUE(provider.isOffered());
}

TEST(PropertiesProviderCRTTest, ComponentWithoutTranslatorRefusesSqlNamingIt)
{
    const RenameTestProvider provider;
    try
    {
        (void)provider.createSqlTranslator(nullptr);
        FAIL() << "no translator expected";
    }
    catch (const rules::UnsupportedRuleSyntax& error)
    {
        EXPECT_STREQ(error.what(), "Translator for provider RenameTest is not implemented!");
    }
}

TEST_F(ProviderBindingTest, ComparatorsOverTheComponentAreTrueFalseOrUndecided)
{
    RenameTestProvider provider;
    NameIs named(&provider, 0, u"report.txt");
    NameIs other(&provider, 0, u"other.txt");
    KeyIs key(&provider, 1, 42);
    NameEmpty empty(&provider, 0, u"");

    const FileRenameEvent withName = renameTestEvent(42, "Report.TXT");
    start(withName);
    EXPECT_EQ(named.evaluate(context), (ConditionResult{ConditionValue::True, false}));
    EXPECT_EQ(other.evaluate(context), (ConditionResult{ConditionValue::False, false}));
    EXPECT_EQ(key.evaluate(context), (ConditionResult{ConditionValue::True, true}));
    EXPECT_TRUE(provider.bound);
    EXPECT_EQ(named.currentValueText(), std::u16string(u"report.txt"));

    // The evaluator forgets every provider's capture after each event.
    provider.bound = false;
    provider.reset();
    EXPECT_FALSE(provider.isBound());

    // An optional datum the agent did not send leaves the condition undecided, not false.
    const FileRenameEvent withoutName = renameTestEvent(7, std::nullopt);
    start(withoutName);
    EXPECT_EQ(named.evaluate(context).value, ConditionValue::Unknown);
    EXPECT_EQ(empty.evaluate(context).value, ConditionValue::True);
    EXPECT_EQ(key.evaluate(context).value, ConditionValue::False);
}

TEST_F(ProviderBindingTest, EventComponentRefusesAProcessOfTheChainAndTheComparatorRecordsIt)
{
    RenameTestProvider provider;
    KeyIs key(&provider, 1, 42);
    const FileRenameEvent event = renameTestEvent(42, "a.txt");
    start(event);
    ASSERT_TRUE(context.selectProcess(&event.process));
    ASSERT_TRUE(context.hasProcessLevel());
    EXPECT_EQ(key.evaluate(context).value, ConditionValue::Unknown);
    EXPECT_FALSE(provider.bound);
    EXPECT_FALSE(key.currentValueText().has_value());
}

TEST_F(ProviderBindingTest, CloneKeepsCapturedStateAndLastBindButNeverSharesIt)
{
    RenameTestProvider prototype;
    const FileRenameEvent event = renameTestEvent(42, "Copy.txt");
    start(event);
    ASSERT_TRUE(prototype.bind(context));
    prototype.bound = true;

    std::unique_ptr<rules::IPropertiesProvider> copy = prototype.clone();
    auto* typed = dynamic_cast<RenameTestProvider*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(copy->bound);
    rules::PropertyTypeView<rules::PT_String> view;
    ASSERT_TRUE(static_cast<rules::IPropertiesProviderBase<rules::PT_String>&>(*copy).getProperty(0, &view));
    EXPECT_EQ(view.value, u"copy.txt");

    prototype.reset();
    EXPECT_TRUE(typed->isBound());  // the clone owns its own copy of the capture
    rules::PropertyTypeView<rules::PT_String> after;
    ASSERT_TRUE(static_cast<rules::IPropertiesProviderBase<rules::PT_String>&>(*copy).getProperty(0, &after));
    EXPECT_EQ(after.value, u"copy.txt");
}

TEST_F(ProviderBindingTest, SetClonesProvidersAndRepointsComparisonsToTheClones)
{
    rules::PropertiesProviderSet engine;
    ASSERT_TRUE(engine.add(std::make_unique<RenameTestProvider>()));
    rules::IPropertiesProvider* prototype = engine.find(u"renametest");
    ASSERT_NE(prototype, nullptr);

    rules::ConditionTable table;
    table.push_back(std::make_unique<NameIs>(prototype, 0, u"x.txt"));

    rules::PropertiesProviderSet evaluator = engine.clone();
    rules::ConditionTable cloned;
    ASSERT_TRUE(evaluator.cloneConditions(table, cloned));
    ASSERT_EQ(cloned.size(), 1u);
    rules::IPropertiesProvider* own = evaluator.find(u"RENAMETEST");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, prototype);
    EXPECT_EQ(cloned[0]->propertiesProvider(), own);

    const FileRenameEvent event = renameTestEvent(1, "X.TXT");
    start(event);
    EXPECT_EQ(cloned[0]->evaluate(context).value, ConditionValue::True);
    EXPECT_TRUE(own->bound);
    EXPECT_FALSE(prototype->bound);  // prototypes in the engine are never bound
    EXPECT_FALSE(static_cast<RenameTestProvider*>(prototype)->isBound());

    evaluator.resetAll();
    EXPECT_FALSE(own->bound);
    EXPECT_FALSE(static_cast<RenameTestProvider*>(own)->isBound());

    // A comparison whose component the set lacks cannot be cloned onto it.
    rules::PropertiesProviderSet empty;
    rules::ConditionTable none;
    EXPECT_FALSE(empty.cloneConditions(table, none));
    EXPECT_TRUE(none.empty());
}

// A second component of a name that differs only in case, for the duplicate checks.
class ShoutingRenameProvider final : public rules::PropertiesProviderCRT<ShoutingRenameProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"RENAMETEST";
    static constexpr std::array<rules::PropertyDescriptor, 1> kProperties{{{0, u"Hidden", rules::PT_Hash}}};
    bool bind(rules::IConditionEvaluationCtx&) override { return false; }
    bool isOffered() const override { return false; }
};

class PartlyOfferedProvider final : public rules::PropertiesProviderCRT<PartlyOfferedProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"Partly";
    static constexpr std::array<rules::PropertyDescriptor, 3> kProperties{{
        {0, u"When", rules::PT_DateTime},
        {1, u"Tags", rules::PT_StringsSet},
        {2, u"Types", rules::PT_DnsResponseTypeSet},
    }};
    bool bind(rules::IConditionEvaluationCtx&) override { return false; }
    bool isPropertyOffered(unsigned index) const override { return index != 1; }
};

TEST(PropertiesProviderSetTest, NamesAreUniqueIgnoringCaseAndFactoriesReportWhatWasLeftOut)
{
    const std::vector<rules::PropertiesProviderFactory> factories = {
        [] { return std::make_unique<RenameTestProvider>(); },
        [] { return std::make_unique<ShoutingRenameProvider>(); },
        [] { return std::unique_ptr<rules::IPropertiesProvider>(); },
        [] { return std::make_unique<PartlyOfferedProvider>(); },
    };
    std::vector<std::u16string> rejected;
    rules::PropertiesProviderSet set = rules::PropertiesProviderSet::fromFactories(factories, rejected);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(rejected, (std::vector<std::u16string>{u"RENAMETEST", u""}));
    ASSERT_NE(set.find(u"Renametest"), nullptr);
    EXPECT_EQ(set.find(u"Renametest")->propertyCount(), 4u);  // the first of the name stayed
    EXPECT_EQ(set.find(u"Rename Test"), nullptr);
    EXPECT_FALSE(set.add(nullptr));
}

TEST(PropertyEditorListingTest, KindsFollowTheTypesAndVersionTwoHidesWhatIsNotOffered)
{
    const std::vector<std::pair<rules::EPropertyType, std::string_view>> kinds = {
        {rules::PT_String, "string"},
        {rules::PT_CaseSensitiveString, "string"},
        {rules::PT_DualString, "string"},
        {rules::PT_Integer, "int"},
        {rules::PT_UnsignedInteger, "int"},
        {rules::PT_Bool, "bool"},
        {rules::PT_Path, "string"},
        {rules::PT_Hash, "value"},
        {rules::PT_IpAddressV4, "value"},
        {rules::PT_IpAddressV6, "value"},
        {rules::PT_DateTime, "date"},
        {rules::PT_StringsSet, "string"},
        {rules::PT_IpV4AddressesSet, "value"},
        {rules::PT_IpV6AddressesSet, "value"},
        {rules::PT_DnsResponseTypeSet, "object"},
        {rules::PT_Uuid, "value"},
    };
    for (const auto& [type, kind] : kinds)
        EXPECT_EQ(rules::propertyEditorKind(type), kind) << int(type);

    rules::PropertiesProviderSet set;
    ASSERT_TRUE(set.add(std::make_unique<ShoutingRenameProvider>()));
    ASSERT_TRUE(set.add(std::make_unique<PartlyOfferedProvider>()));

    auto names = [](const std::vector<rules::EditorProperty>& listed) {
        std::vector<std::u16string> out;
        for (const rules::EditorProperty& p : listed)
            out.push_back(p.component + u"." + p.property + u":" + std::u16string(p.kind.begin(), p.kind.end()));
        return out;
    };
    EXPECT_EQ(names(rules::listEditorProperties(set, 1)),
              (std::vector<std::u16string>{u"Partly.When:date", u"Partly.Tags:string", u"Partly.Types:object",
                                           u"RENAMETEST.Hidden:value"}));
    EXPECT_EQ(names(rules::listEditorProperties(set, 2)),
              (std::vector<std::u16string>{u"Partly.When:date", u"Partly.Types:object"}));
}

TEST(ProviderTextCacheTest, KeepsTheFirstFormAndStoresNothingWhenTheProducerDeclines)
{
    rules::ProviderTextCache<3> cache;
    int produced = 0;
    auto producer = [&] {
        ++produced;
        return std::optional<std::u16string>(u"C:\\Windows\\CMD.exe");
    };
    EXPECT_EQ(cache.lookup(1, producer, false), std::optional<std::u16string_view>(u"c:\\windows\\cmd.exe"));
    EXPECT_EQ(cache.lookup(1, producer, true), std::optional<std::u16string_view>(u"c:\\windows\\cmd.exe"));
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(cache.lookup(2, producer, true), std::optional<std::u16string_view>(u"C:\\Windows\\CMD.exe"));

    auto declines = [&] {
        ++produced;
        return std::optional<std::u16string>();
    };
    EXPECT_FALSE(cache.lookup(0, declines, false).has_value());
    EXPECT_FALSE(cache.holds(0));
    EXPECT_FALSE(cache.lookup(3, producer, false).has_value());  // no entry for that index

    cache.clear();
    EXPECT_FALSE(cache.holds(1));
    EXPECT_TRUE(cache.lookup(1, producer, false).has_value());
    EXPECT_EQ(produced, 4);
}

}  // namespace
