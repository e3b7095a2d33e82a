// The names the audit export writes for settings categories and incident object types.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "console/export/AuditLogNames.h"

namespace
{

// Looks up each category from 0 to 12 and four values outside that range, and compares the result
// byte for byte. Negative numbers and both ends of the int32 range must land on the name of
// category 0, so the lookup has to check its bounds on both sides.
TEST(AuditLogNames, SettingsCategories)
{
    const struct
    {
        std::int32_t category;
        std::string_view expected;
    } cases[] = {
        {0, "(Unknown)"},
        {1, "(Web certificate)"},
        {2, "(Server certificate)"},
        {3, "(Certificate Authorities)"},
        {4, "(Sever Performance)"},
        {5, "(Database)"},
        {6, "(Proxy)"},
        {7, "(Misc)"},
        {8, "(Cleared CA Store)"},
        {9, "(Logging)"},
        {10, "(Instance)"},
        {11, "(Remlink)"},
        {12, "(DataCollection)"},
        // Outside the table: the name of category 0.
        {13, "(Unknown)"},
        {-1, "(Unknown)"},
        {std::numeric_limits<std::int32_t>::max(), "(Unknown)"},
        {std::numeric_limits<std::int32_t>::min(), "(Unknown)"},
    };
    for (const auto& c : cases)
    {
        const std::string_view name = audit_log::settingsCategoryName(c.category);
        EXPECT_EQ(name, c.expected) << c.category;
        // The length counts no terminating NUL, and the text behind it is terminated.
        ASSERT_FALSE(name.empty());
        // back() on an empty view is undefined, so the check before it is an ASSERT that ends the
        // test instead of an EXPECT.
        EXPECT_NE(name.back(), '\0');
        EXPECT_EQ(name.data()[name.size()], '\0');
    }
    // "(Unknown)" is seven letters and two parentheses, so 9; a length that counted the terminator
    // would give 10.
    EXPECT_EQ(audit_log::settingsCategoryName(0).size(), 9u);
    EXPECT_EQ(audit_log::settingsCategoryName(12).size(), 16u);
    EXPECT_EQ(audit_log::settingsCategoryName(4).size(), 19u);
}

// Unlike the settings categories, a type past the last entry gives an empty name and not that of
// entry 0. The parameter is unsigned, so 0xFFFFFFFF stands in for the far end of the range.
TEST(AuditLogNames, IncidentObjectTypes)
{
    const struct
    {
        std::uint32_t type;
        std::string_view expected;
    } cases[] = {
        {0, "Executable"}, {1, "Detection"}, {2, "Script"}, {3, "Computer"}, {4, "Process"}, {5, ""}, {0xFFFFFFFF, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audit_log::incidentObjectTypeName(c.type), c.expected) << c.type;
    EXPECT_EQ(audit_log::incidentObjectTypeName(2).size(), 6u);
    EXPECT_EQ(audit_log::incidentObjectTypeName(4).size(), 7u);
}

}  // namespace
