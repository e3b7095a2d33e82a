/*
 * Checks that component properties compile together in one rule body. The test looks up the
 * components in the site's provider set, adds one condition per listed property to a single
 * process element and compiles that element once at the end. For the main components, the list is
 * also compared with the provider's property count. A helper supplies values that fit the
 * property's type, so that a failure points to a name rather than to a value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utils/TextConversion.h"
#include "tests/rules/providers/ProcessProviderTestSite.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace component_properties_compile_test
{

// A value of the type that the rule language accepts.
std::string valueOfType(rules::EPropertyType type)
{
    // The values go between single quotes without escaping, so they must not contain an
    // apostrophe, an ampersand or an opening angle bracket.
    switch (type)
    {
    case rules::PT_Integer:
    case rules::PT_UnsignedInteger:
        return "1";
    case rules::PT_Bool:
        return "true";
    case rules::PT_Path:
        return "c:\\windows\\x.exe";
    case rules::PT_Uuid:
        return "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f";
    default:
        return "x";
    }
}

// One rule body naming every property of the components once, written as rule authors write them,
// compiles through the condition parser with the build's provider set.
TEST(ComponentPropertiesCompileTest, EveryPropertyOfTheComponentsCompiles)
{
    // The shorter lists for components such as ClientProcessInfo are samples; they are not held to
    // the provider's full property count below.
    const std::vector<std::pair<std::string, std::vector<std::string>>> components = {
        {"ProcessInfo",
         {"CommandLine", "CaseSensitiveCommandLine", "CommandLineLength", "ProcessOwner", "ProcessOwnerSID",
          "IntegrityLevel", "ProcessLevel", "ProcessDistance", "Compromised", "LnkPath", "RiskScore", "SentBytes"}},
        {"ClientProcessInfo", {"CommandLine", "SentBytes"}},
        {"ServiceProcessInfo", {"ProcessOwner", "LnkPath"}},
        {"SentivarDetection", {"RuleSeverity", "RuleName", "RuleCategory", "RuleGuid"}},
        {"DateTime", {"Hour", "DayOfWeek", "Minute"}},
        {"ProcessBehavior", {"FileOperations"}},
        {"CodeInjectionInfo", {"CodeInjectionType"}},
        {"FileAttribute", {"Attribute"}},
        {"FileItem",
         {"FileNameWithoutExtension", "Extension", "Path", "FullPath", "FileName", "NameLength", "ADS", "isSelf"}},
        {"DestFileItem", {"FileName", "FullPath", "isSelf"}},
        {"ClientFileItem", {"Extension", "Path"}},
    };
    processprovidertest::ProcessProviderTestSite site;
    // With everything under one operator, a single condition that does not compile fails the whole
    // body, and the compile error tells which one it was.
    std::string body = "<process><operator type='and'>";
    std::size_t conditions = 0;
    for (const auto& [component, properties] : components)
    {
        rules::IPropertiesProvider* provider = site.findPropertiesProvider(utils::toWide(component));
        // Stops the test here, because the provider is dereferenced for each property.
        ASSERT_NE(provider, nullptr) << component;
        std::size_t named = 0;
        for (const std::string& property : properties)
        {
            unsigned index = 0;
            ASSERT_TRUE(provider->findProperty(utils::toWide(property), index)) << component << "." << property;
            // The lookup could also accept a spelling in another case, so the provider's own name
            // is compared as well.
            EXPECT_EQ(utils::toUtf8(provider->propertyName(index)), property);
            body += "<condition component='" + component + "' property='" + property + "' condition='is' value='" +
                    valueOfType(provider->propertyType(index, 3)) + "'/>";
            ++named;
            ++conditions;
        }
        // The lists of the main components name every property.
        if (component == "ProcessInfo" || component == "FileItem" || component == "SentivarDetection" ||
            component == "DateTime")
        {
            // A property added to one of these providers fails here until it is listed above.
            EXPECT_EQ(named, provider->propertyCount()) << component;
        }
    }
    body += "</operator></process>";
    rules::ConditionId id = 0;
    EXPECT_EQ(site.compile(body, id), "");
    // The lists hold 39 properties, so the table must have at least 40 entries: one per condition
    // and something for the operator around them.
    EXPECT_GT(site.table.size(), conditions);
}

}  // namespace component_properties_compile_test
