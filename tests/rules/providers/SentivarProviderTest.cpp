/*
 * Checks a component whose values are the build's own version numbers and so do not depend on an
 * event. Rule text is compiled at a site holding the built-in providers plus a rename component,
 * and the resulting conditions are evaluated, translated or refused. Expected numbers are parsed
 * here from the product version text, so the provider is not compared with itself. The rename
 * component is confined to one operation, which gives the refusal tests something the version
 * component, with no such limit, cannot.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "RenameTestProvider.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/TextConversion.h"
#include "events/model/FileRenameEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/engine/EvaluationCtx.h"
#include "rules/language/ExpressionParser.h"
#include "rules/language/IExpressionParserSite.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/SentivarProvider.h"
#include "tests/rules/conditions/FakeConditionContext.h"
#include "tests/rules/providers/RuleCompileSite.h"
#include "tests/support/FakeTimeSource.h"
#include "tests/support/RecordingReporter.h"

using events::FileRenameEvent;

namespace
{

using rules::ConditionValue;

// The engine's side of rule compilation over a real provider set: components found by the set,
// conditions kept in one table.
class SentivarTestSite final : public rulestest::RuleCompileSite
{
public:
    SentivarTestSite() : RuleCompileSite(Providers::BuiltIn)
    {
        // Added after the built-in providers; a refused add is reported here rather than surfacing
        // later as an unrecognized component.
        EXPECT_TRUE(providers.add(std::make_unique<vqtest::RenameTestProvider>()));
    }
};

// The build's version numbers, read from the product version text independently of the provider.
struct SentivarTestVersion
{
    // The -1 defaults cannot be mistaken for a parsed part if the text has fewer than four
    // numbers.
    long long major = -1;
    long long minor = -1;
    long long build = -1;
    long long fourth = -1;
};

SentivarTestVersion productVersionNumbers()
{
    SentivarTestVersion v;
    const std::string text(utils::kProductFullVersion);
    // All four numbers must be read: a text such as "1.2.3" would make sscanf return 3 and fail
    // here.
    EXPECT_EQ(std::sscanf(text.c_str(), "%lld.%lld.%lld.%lld", &v.major, &v.minor, &v.build, &v.fourth), 4);
    return v;
}

TEST(SentivarProviderTest, ServesTheBuildVersionWhateverTheEvent)
{
    const SentivarTestVersion version = productVersionNumbers();
    // None of the four properties serves the fourth number alone, so it is pinned here.
    ASSERT_EQ(version.fourth, 0);
    SentivarTestSite site;
    const std::string major = std::to_string(version.major);

    rules::ConditionId sameMajor = 0;
    // compile returns an empty string on success, so a failed comparison prints the compile error
    // itself. The names are in other letter cases than below and must still be found.
    ASSERT_EQ(site.compile("<process><condition component='sentivar' property='VERSIONMAJOR' condition='is' value='" +
                               major + "'/></process>",
                           sameMajor),
              "");
    rules::ConditionId otherMajor = 0;
    ASSERT_EQ(site.compile("<process><condition component='Sentivar' property='VersionMajor' condition='is' value='" +
                               std::to_string(version.major + 1) + "'/></process>",
                           otherMajor),
              "");
    rules::ConditionId text = 0;
    ASSERT_EQ(site.compile("<process><condition component='Sentivar' property='versionstring' condition='is' value='" +
                               std::string(utils::kProductFullVersion) + "'/></process>",
                           text),
              "");
    rules::ConditionId build = 0;
    ASSERT_EQ(site.compile("<process><condition component='Sentivar' property='BuildNumber' condition='is' value='" +
                               std::to_string(version.build) + "'/></process>",
                           build),
              "");
    rules::ConditionId minor = 0;
    // Less is strict: the minor version is not below itself, so this must come out False, like the
    // comparison with the major version plus one.
    ASSERT_EQ(site.compile("<process><condition component='Sentivar' property='VersionMinor' condition='less' value='" +
                               std::to_string(version.minor) + "'/></process>",
                           minor),
              "");

    // An evaluation context with no event at all, and a real one with an event without a process.
    rules::ConditionTable none;
    vqtest::FakeConditionContext empty(none);
    vqtest::RecordingReporter reporter{Debug};
    vqtest::FakeTimeSource time;
    rules::EvaluationCtx real(reporter, 0, site.table, nullptr, time);
    FileRenameEvent orphan(nullptr, utils::TimePoint{});
    real.classifiedEvent().classify(&orphan);
    real.init(real.classifiedEvent());

    for (rules::IConditionEvaluationCtx* context :
         {static_cast<rules::IConditionEvaluationCtx*>(&empty), static_cast<rules::IConditionEvaluationCtx*>(&real)})
    {
        // The whole result is compared once, including its second field; the others check only the
        // value.
        EXPECT_EQ(site.table[sameMajor]->evaluate(*context), (rules::ConditionResult{ConditionValue::True, true}));
        EXPECT_EQ(site.table[otherMajor]->evaluate(*context).value, ConditionValue::False);
        EXPECT_EQ(site.table[text]->evaluate(*context).value, ConditionValue::True);
        EXPECT_EQ(site.table[build]->evaluate(*context).value, ConditionValue::True);
        EXPECT_EQ(site.table[minor]->evaluate(*context).value, ConditionValue::False);
    }
}

TEST(SentivarProviderTest, TableAndLookupFollowTheComponent)
{
    const rules::SentivarProvider provider;
    // Starts at 99 so that the 0 below can only have been written by the lookup.
    unsigned index = 99;
    EXPECT_TRUE(provider.findProperty(u"versionstring", index));
    EXPECT_EQ(index, 0u);
    EXPECT_FALSE(provider.findProperty(u"Version String", index));
    EXPECT_EQ(provider.propertyCount(), 4u);
    EXPECT_EQ(provider.propertyType(0, 3), rules::PT_CaseSensitiveString);
    EXPECT_EQ(provider.propertyType(3, 3), rules::PT_Integer);
    EXPECT_EQ(provider.propertyName(4), nullptr);
    EXPECT_EQ(provider.propertyType(4, 3), rules::PT_String);
    EXPECT_TRUE(provider.allowedOperationTypes().empty());

    // Clones point at the one process-wide version text.
    const std::unique_ptr<rules::IPropertiesProvider> copy = provider.clone();
    rules::PropertyTypeView<rules::PT_CaseSensitiveString> view;
    // The clone is read without a bind, and the cast picks the overload by value type. Equal data
    // pointers then prove shared storage, where equal text would also fit a copy.
    ASSERT_TRUE(
        static_cast<rules::IPropertiesProviderBase<rules::PT_CaseSensitiveString>&>(*copy).getProperty(0, &view));
    EXPECT_EQ(view.value.data(), rules::SentivarProvider::versionText().data());
    EXPECT_EQ(utils::toUtf8(view.value), std::string(utils::kProductFullVersion));
    rules::PropertyTypeView<rules::PT_Integer> number;
    // Index and type have to agree: index 0 is text and index 1 a number, so each of these reads
    // is refused.
    EXPECT_FALSE(static_cast<rules::IPropertiesProviderBase<rules::PT_Integer>&>(*copy).getProperty(0, &number));
    EXPECT_FALSE(
        static_cast<rules::IPropertiesProviderBase<rules::PT_CaseSensitiveString>&>(*copy).getProperty(1, &view));
}

TEST(SentivarProviderTest, RuleOverTheComponentCannotBeTranslatedToSql)
{
    SentivarTestSite site;
    rules::ConditionId id = 0;
    ASSERT_EQ(site.compile("<process><condition component='Sentivar' property='VersionMajor' condition='greater' "
                           "value='1'/></process>",
                           id),
              "");
    // Compiling succeeds and only the conversion throws. The null context is enough, as the
    // refusal is expected for want of a translator.
    try
    {
        (void)site.table[id]->convertToSqlStatements(site.table, rules::EOperationType::CreateProcess, nullptr);
        FAIL() << "the component has no SQL form";
    }
    catch (const rules::UnsupportedRuleSyntax& error)
    {
        EXPECT_STREQ(error.what(), "Translator for provider Sentivar is not implemented!");
    }
}

TEST(SentivarProviderTest, ComponentsConfinedToOperationsAreRefusedElsewhere)
{
    SentivarTestSite site;
    // The name exists twice in the component's table, as a text and as a bool; the first row wins,
    // so the value 'a' compiles.
    const std::string rename = "<condition component='RenameTest' property='newname' condition='is' value='a'/>";
    rules::ConditionId id = 0;
    EXPECT_EQ(site.compile("<operation type='RenameFile'>" + rename + "</operation>", id), "");
    EXPECT_EQ(site.compile("<process>" + rename + "</process>", id),
              "Condition with the component \"RenameTest\" has to be inside <operation>");
    EXPECT_EQ(site.compile("<operation type='WriteFile'>" + rename + "</operation>", id),
              "\"WriteFile\" is not a valid operation type for a condition with the component \"RenameTest\" "
              "(valid are: \"'RenameFile'\")");
    // An unknown component is reported before its property is looked at.
    EXPECT_EQ(
        site.compile("<process><condition component='Nowhere' property='x' condition='is' value='a'/></process>", id),
        "\"Nowhere\" is not a recognized component");
    // Version is only the beginning of three real names, and a lookup needs the full name.
    EXPECT_EQ(
        site.compile("<process><condition component='Sentivar' property='Version' condition='is' value='a'/></process>",
                     id),
        "\"Sentivar\" doesn't have the property \"Version\"");
}

}  // namespace
