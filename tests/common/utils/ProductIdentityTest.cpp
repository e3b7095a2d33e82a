#include <gtest/gtest.h>

#include "common/utils/ProductIdentity.h"

TEST(ProductIdentity, VersionDropsTheLastComponent)
{
    struct Case
    {
        const char* full;
        const char* shown;
    };
    const Case cases[] = {
        {"1.2.3.4", "1.2.3"},
        {"3.2.6164.0", "3.2.6164"},
        {"12345678901", "1234567890"},
        {"10.20.300000.1", "10.20.3000"},
        {"", ""},
        {"7", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utils::shortVersion(c.full), c.shown) << c.full;
    EXPECT_EQ(utils::productVersion(), utils::shortVersion(utils::kProductFullVersion));
    EXPECT_EQ(utils::productVersion().data(), utils::productVersion().data());
    EXPECT_EQ(utils::productDisplayName(), "Korvan Sentivar");
}
