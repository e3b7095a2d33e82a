#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "rules/providers/ClientProcessInfoProvider.h"
#include "rules/providers/ProcessInfoProvider.h"
#include "rules/providers/ServiceProcessInfoProvider.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "tests/rules/providers/ProcessProviderTestSite.h"
#include "tests/rules/visitors/FakeEvaluationCtx.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace process_info_provider_test
{

using events::ProcessInfo;
using processprovidertest::ProcessProviderTestSite;
using rules::ConditionValue;
using rules::ProcessInfoProvider;
using rules::PropertyTypeView;
using rulestest::FakeEvaluationCtx;

constexpr std::int64_t kBundleTime = 1'700'000'000;

template <rules::EPropertyType N>
bool read(rules::IPropertiesProvider& provider, unsigned index, typename PropertyTypeView<N>::Type& value)
{
    PropertyTypeView<N> view;
    if (!static_cast<rules::IPropertiesProviderBase<N>&>(provider).getProperty(index, &view))
        return false;
    value = view.value;
    return true;
}

std::shared_ptr<ProcessInfo> process(const std::u16string& commandLine, std::u16string image = u"a.exe")
{
    auto made = std::make_shared<ProcessInfo>();
    made->commandLine.assign(commandLine.begin(), commandLine.end());
    made->imagePath = events::PrefixedPath(0, std::move(image));
    return made;
}

// The parser's process: command line, owner, integrity level, shortcut and the compromised flag as an
// agent sends them, under a parent process.
struct ParsedProcess
{
    ParsedProcess()
    {
        vqtest::BundleBuilder bundle;
        const std::uint32_t parentImage = bundle.addPath(1, "\\Windows\\explorer.exe");
        const std::uint32_t image = bundle.addPath(1, "\\Tools\\App.exe");
        const std::uint32_t shortcut = bundle.addPath(1, "\\Users\\Bob\\Desktop\\App.lnk");
        const std::uint32_t commandLine = bundle.addString("App.EXE  \t -X");
        const std::uint32_t user = bundle.addString("CORP\\Bob");
        const std::uint32_t sid = bundle.addString("S-1-5-21-AB");
        bundle.timestamp(kBundleTime)
            .process(100, parentImage, kBundleTime - 60)
            .process(200, image, kBundleTime - 5,
                     [&](pbEvents::ProcessRecord& p) {
                         p.set_cmdlineid(commandLine);
                         p.set_integritylevel(0x3000);
                         p.set_lnkpathid(shortcut);
                         p.set_flags(pbEvents::ProcessRecord::Compromised);
                         p.set_parentid(100);
                         p.mutable_userinfo()->set_usernameid(user);
                         p.mutable_userinfo()->set_usersidid(sid);
                         p.mutable_userinfo()->set_sidnameuse(1);
                     })
            .pid(200)
            .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); });
        EXPECT_TRUE(parsing.run(bundle.bytes()));
        const auto starts = parsing.secondPass.ofType<events::ProcessEvent>();
        EXPECT_EQ(starts.size(), 1u);
        if (!starts.empty())
            event = starts.front();
    }

    vqtest::BundleParsing parsing;
    const events::ProcessEvent* event = nullptr;
};

TEST(ProcessInfoProviderTest, ReadsEveryPropertyOfTheParsedProcess)
{
    ParsedProcess parsed;
    ASSERT_NE(parsed.event, nullptr);
    const ProcessInfo& child = *parsed.event->process;
    ASSERT_NE(child.parent, nullptr);

    FakeEvaluationCtx context;
    context.currentEvent = parsed.event;
    context.process = &child;
    context.level = 2;
    ProcessInfoProvider provider;
    ASSERT_TRUE(provider.bind(context));

    std::u16string_view text;
    ASSERT_TRUE(read<rules::PT_String>(provider, ProcessInfoProvider::CommandLine, text));
    EXPECT_EQ(text, u"app.exe -x");
    ASSERT_TRUE(read<rules::PT_CaseSensitiveString>(provider, ProcessInfoProvider::CaseSensitiveCommandLine, text));
    EXPECT_EQ(text, u"App.EXE -X");
    ASSERT_TRUE(read<rules::PT_String>(provider, ProcessInfoProvider::ProcessOwner, text));
    EXPECT_EQ(text, u"corp\\bob");
    ASSERT_TRUE(read<rules::PT_String>(provider, ProcessInfoProvider::ProcessOwnerSID, text));
    EXPECT_EQ(text, u"s-1-5-21-ab");
    // Each index serves its one form only.
    EXPECT_FALSE(read<rules::PT_String>(provider, ProcessInfoProvider::CaseSensitiveCommandLine, text));
    EXPECT_FALSE(read<rules::PT_CaseSensitiveString>(provider, ProcessInfoProvider::CommandLine, text));

    const struct
    {
        unsigned index;
        std::int64_t value;
    } integers[] = {
        {ProcessInfoProvider::CommandLineLength, 13},  // as recorded, not collapsed
        {ProcessInfoProvider::IntegrityLevel, 0x3000},
        {ProcessInfoProvider::ProcessLevel, 2},
        {ProcessInfoProvider::ProcessDistance, 0},
    };
    for (const auto& row : integers)
    {
        std::int64_t value = -1;
        ASSERT_TRUE(read<rules::PT_Integer>(provider, row.index, value)) << row.index;
        EXPECT_EQ(value, row.value) << row.index;
    }
    bool compromised = false;
    ASSERT_TRUE(read<rules::PT_Bool>(provider, ProcessInfoProvider::Compromised, compromised));
    EXPECT_TRUE(compromised);
    rules::PathView lnk;
    ASSERT_TRUE(read<rules::PT_Path>(provider, ProcessInfoProvider::LnkPath, lnk));
    EXPECT_EQ(lnk.kind, child.shortcutPath.kind);
    EXPECT_EQ(lnk.path, u"users\\bob\\desktop\\app.lnk");
    std::uint64_t unsignedValue = 7;
    ASSERT_TRUE(read<rules::PT_UnsignedInteger>(provider, ProcessInfoProvider::RiskScore, unsignedValue));
    EXPECT_EQ(unsignedValue, 0u);
    ASSERT_TRUE(read<rules::PT_UnsignedInteger>(provider, ProcessInfoProvider::SentBytes, unsignedValue));
    EXPECT_EQ(unsignedValue, 0u);

    // The parent has no integrity level: absent, not zero.
    context.process = child.parent.get();
    context.distance = 1;
    context.processScope = true;
    ASSERT_TRUE(provider.bind(context));
    std::int64_t level = 0;
    EXPECT_FALSE(read<rules::PT_Integer>(provider, ProcessInfoProvider::IntegrityLevel, level));
    ASSERT_TRUE(read<rules::PT_Integer>(provider, ProcessInfoProvider::ProcessDistance, level));
    EXPECT_EQ(level, 1);
    ASSERT_TRUE(read<rules::PT_CaseSensitiveString>(provider, ProcessInfoProvider::CaseSensitiveCommandLine, text));
    EXPECT_EQ(text, u"");
}

TEST(ProcessInfoProviderTest, ConditionsCompiledFromRuleTextMatchTheProcess)
{
    ProcessProviderTestSite site;
    const auto child = process(u"a.exe  \t -x");
    child->integrityLevel = 0x3000;
    child->parent = process(u"Parent.exe /S");
    FakeEvaluationCtx context;
    const events::ProcessEvent start(child, utils::TimePoint{});
    context.currentEvent = &start;
    context.process = child.get();

    const struct
    {
        const char* property;
        const char* op;
        const char* value;
        ConditionValue expected;
    } cases[] = {
        // Rule values go through the same collapsing as the captured command line.
        {"commandline", "is", "A.EXE  -X", ConditionValue::True},
        {"CommandLine", "is", "A.EXE \t -X", ConditionValue::True},
        {"COMMANDLINE", "is", "a.exe -x", ConditionValue::True},
        {"CommandLine", "is", "a.exe-x", ConditionValue::False},
        {"CommandLine", "contains", "EXE  ", ConditionValue::True},
        {"CaseSensitiveCommandLine", "starts", "a.exe  ", ConditionValue::True},
        {"CaseSensitiveCommandLine", "ends", "-X", ConditionValue::False},
        {"CommandLineLength", "is", "11", ConditionValue::True},
        {"IntegrityLevel", "is", "HIGH", ConditionValue::True},
        {"IntegrityLevel", "is", "12288", ConditionValue::True},
        {"IntegrityLevel", "greater", "medium", ConditionValue::True},
        {"IntegrityLevel", "is", "protected PROCESS", ConditionValue::False},
        {"ProcessDistance", "is", "0", ConditionValue::True},
    };
    for (const auto& row : cases)
    {
        const rules::ConditionId id = site.condition("process", "ProcessInfo", row.property, row.op, row.value);
        EXPECT_EQ(site.evaluate(id, context), row.expected) << row.property << " " << row.op << " " << row.value;
    }

    // The same conditions follow the process the context examines: the parent has no level.
    const rules::ConditionId high = site.condition("parentprocess", "ProcessInfo", "IntegrityLevel", "is", "high");
    const rules::ConditionId parentLine =
        site.condition("parentprocess", "processinfo", "CommandLine", "is", "parent.exe /s");
    const rules::ConditionId distance = site.condition("parentprocess", "ProcessInfo", "ProcessDistance", "is", "1");
    const std::shared_ptr<ProcessInfo> slot = child;
    ASSERT_TRUE(context.selectParent(&slot));
    EXPECT_EQ(site.evaluate(high, context), ConditionValue::Unknown);
    EXPECT_EQ(site.evaluate(parentLine, context), ConditionValue::True);
    EXPECT_EQ(site.table[distance]->evaluate(context), (rules::ConditionResult{ConditionValue::True, false}));
    EXPECT_TRUE(site.table[parentLine]->evaluate(context).cacheable);

    // A context that examines no process leaves every condition undecided.
    context.process = nullptr;
    EXPECT_EQ(site.evaluate(parentLine, context), ConditionValue::Unknown);
}

TEST(ProcessInfoProviderTest, RuleCompilationRefusals)
{
    ProcessProviderTestSite site;
    rules::ConditionId id = 0;
    const std::string riskScore =
        "<process><condition component='ProcessInfo' property='RiskScore' condition='is' value='1'/></process>";
    EXPECT_EQ(
        site.compile(riskScore, id, 3, 1u << 27),
        "The property \"RiskScore\" and the action \"IncreaseParentRiskScore\" can't be defined in the same rule");
    EXPECT_EQ(site.compile(riskScore, id, 3, (1u << 26) | (1u << 27)),
              "The property \"RiskScore\" and the action \"IncreaseRiskScore\" can't be defined in the same rule");
    EXPECT_EQ(site.compile(riskScore, id, 3, 1u << 25), "");
    EXPECT_EQ(site.compile("<process><condition component='ProcessInfo' property='IntegrityLevel' condition='is' "
                           "value='Highest'/></process>",
                           id),
              "\"Highest\" is not a valid value for the property IntegrityLevel");
    EXPECT_EQ(site.compile("<process><condition component='ProcessInfo' property='Command Line' condition='is' "
                           "value='x'/></process>",
                           id),
              "\"ProcessInfo\" doesn't have the property \"Command Line\"");
}

TEST(ProcessInfoProviderTest, ClientAndServiceComponentsReadTheProcessTheEventNames)
{
    const auto injector = process(u"injector.exe");
    const auto victim = process(u"victim.exe");
    const auto service = process(u"svchost.exe -k netsvcs");
    ProcessProviderTestSite site;

    events::CodeInjectionEvent injection(injector, utils::TimePoint{});
    injection.targetProcess = victim;
    events::WmiQueryEvent query(injector, utils::TimePoint{});
    query.clientProcess = victim;
    const events::WinServicesActivityEvent serviceStart(injector, utils::TimePoint{}, 1, u"svc", 0, 0, {}, {}, service);
    const events::OutboundTrafficEvent traffic = [&] {
        events::OutboundTrafficEvent made(injector, utils::TimePoint{});
        made.sentBytes = 4096;
        return made;
    }();

    const struct
    {
        const events::BaseEvent* event;
        const char* component;
        const char16_t* commandLine;
    } cases[] = {
        {&injection, "ProcessInfo", u"injector.exe"},
        {&injection, "ClientProcessInfo", u"victim.exe"},
        {&injection, "ServiceProcessInfo", u"injector.exe"},
        {&query, "ClientProcessInfo", u"victim.exe"},
        {&serviceStart, "ServiceProcessInfo", u"svchost.exe -k netsvcs"},
        {&serviceStart, "ClientProcessInfo", u"injector.exe"},
        {&traffic, "ClientProcessInfo", u"injector.exe"},
    };
    for (const auto& row : cases)
    {
        site.nextEvent();
        FakeEvaluationCtx context;
        context.currentEvent = row.event;
        context.process = injector.get();
        const rules::ConditionId id =
            site.condition("process", row.component, "CommandLine", "is", utils::toUtf8(row.commandLine));
        EXPECT_EQ(site.evaluate(id, context), ConditionValue::True)
            << row.component << " " << utils::toUtf8(row.commandLine);
    }

    FakeEvaluationCtx context;
    context.currentEvent = &traffic;
    context.process = injector.get();
    const rules::ConditionId sent = site.condition("process", "ProcessInfo", "SentBytes", "greater", "4000");
    EXPECT_EQ(site.table[sent]->evaluate(context), (rules::ConditionResult{ConditionValue::True, false}));
    context.currentEvent = &injection;
    EXPECT_EQ(site.evaluate(sent, context), ConditionValue::False);
}

TEST(ProcessInfoProviderTest, TextsFollowTheBoundProcessAndClonesKeepThem)
{
    const auto first = process(u"First  Line");
    const auto second = process(u"Second");
    FakeEvaluationCtx context;
    context.process = first.get();
    rules::ServiceProcessInfoProvider provider;
    ASSERT_TRUE(provider.bind(context));
    std::u16string_view text;
    ASSERT_TRUE(read<rules::PT_String>(provider, ProcessInfoProvider::CommandLine, text));
    EXPECT_EQ(text, u"first line");

    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    context.process = second.get();
    ASSERT_TRUE(provider.bind(context));
    ASSERT_TRUE(read<rules::PT_String>(provider, ProcessInfoProvider::CommandLine, text));
    EXPECT_EQ(text, u"second");
    ASSERT_TRUE(read<rules::PT_String>(*copy, ProcessInfoProvider::CommandLine, text));
    EXPECT_EQ(text, u"first line");

    provider.reset();
    EXPECT_EQ(provider.boundProcess(), nullptr);
    EXPECT_FALSE(read<rules::PT_String>(provider, ProcessInfoProvider::CommandLine, text));
    context.process = nullptr;
    EXPECT_FALSE(provider.bind(context));
}

TEST(ProcessInfoProviderTest, DescribesTheComponent)
{
    const ProcessInfoProvider provider;
    unsigned index = 99;
    EXPECT_TRUE(provider.findProperty(u"commandline", index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(provider.findProperty(u"COMMANDLINE", index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(provider.findProperty(u"Command Line", index));
    EXPECT_EQ(provider.propertyCount(), 12u);
    for (unsigned property = 0; property < provider.propertyCount(); ++property)
    {
        const bool changing = property == 6 || property == 7 || property == 8 || property == 10 || property == 11;
        EXPECT_EQ(provider.isPropertyCacheable(property), !changing) << property;
        EXPECT_EQ(provider.conflictingActions(property), property == 10 ? 0x0C000000u : 0u) << property;
    }
    EXPECT_EQ(rules::ClientProcessInfoProvider().componentName(), u"ClientProcessInfo");
    EXPECT_EQ(rules::ServiceProcessInfoProvider().componentName(), u"ServiceProcessInfo");
    EXPECT_TRUE(provider.allowedOperationTypes().empty());
}

}  // namespace process_info_provider_test
