// Every property of the activity, detection, access, script, WMI and user components compiles in a
// rule condition under its own name, through the condition parser and the build's provider set.
#include <gtest/gtest.h>

#include <string>

#include "ActivityProviderTesting.h"
#include "common/utils/TextConversion.h"
#include "rules/language/ExpressionParser.h"

namespace activitycomponentnamestest
{

// A value of the type in rule syntax, with an operator the type has.
std::string conditionFor(rules::EPropertyType type)
{
    // The operator has to exist for the type and the value has to parse: paths are tested with
    // starts, dates with greater and string sets with contains, while the other types take is.
    switch (type)
    {
    case rules::PT_Integer:
    case rules::PT_UnsignedInteger:
        return "condition='is' value='1'";
    case rules::PT_Bool:
        return "condition='is' value='true'";
    case rules::PT_Path:
        return "condition='starts' value='c:\\windows\\'";
    case rules::PT_Hash:
        // The text has to be made of hexadecimal digits; 40 of them make 20 bytes.
        return "condition='is' value='" + std::string(40, 'a') + "'";
    case rules::PT_DateTime:
        return "condition='greater' value='2026-01-01 00:00:00'";
    case rules::PT_StringsSet:
        return "condition='contains' value='x'";
    default:
        return "condition='is' value='x'";
    }
}

TEST(ActivityComponentNamesTest, EveryPropertyCompilesInARuleCondition)
{
    const char* components[] = {
        "PnPDeviceInfo",    "VolumeShadowCopyInfo", "BitsJobAddFile", "ScheduledTask", "Service",
        "Endpoint",         "OpenProcess",          "Scripts",        "ApiCall",       "WmiQueryInfo",
        "WmiExecutionInfo", "WmiPersistenceInfo",   "UserGroupData",  "DoneByUser",    "TargetUser"};
    activitytest::RuleSite site;
    unsigned compiled = 0;
    for (const char* component : components)
    {
        rules::IPropertiesProvider& provider = site.provider(utils::toWide(component));
        // The lookup must return the component under exactly this spelling, since it goes into the
        // rule text below.
        ASSERT_EQ(utils::toUtf8(provider.componentName()), component);
        const auto operations = rules::allowedOperationTypeNames(provider);
        // The condition is placed in an operation its component allows. A provider that lists none
        // gets UserLogin, so that the element still names an operation.
        const std::string operation = operations.empty() ? "UserLogin" : operations.front();
        for (unsigned index = 0; index < provider.propertyCount(); ++index)
        {
            // Names and types are read from the provider, so a new property is compiled without a
            // change to this loop, but it does change the total below.
            const std::string property = utils::toUtf8(provider.propertyName(index));
            rules::ConditionId id = 0;
            // compile() returns the rendered error, so empty text means success and a failure
            // prints its reason.
            EXPECT_EQ(site.compile("<operation type='" + operation + "'><condition component='" + component +
                                       "' property='" + property + "' " +
                                       conditionFor(provider.propertyType(index, 3)) + "/></operation>",
                                   id),
                      "")
                << component << "." << property;
            ++compiled;
        }
    }
    // One summand per component of the array, 68 in all. Only the sum is compared; it catches a
    // property that was added or dropped, which the loop alone would accept.
    EXPECT_EQ(compiled, 7u + 5 + 7 + 5 + 3 + 7 + 1 + 6 + 1 + 3 + 6 + 8 + 3 + 3 + 3);
}

}  // namespace activitycomponentnamestest
