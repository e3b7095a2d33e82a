#include "common/vocabulary/detections/DetectionCategories.h"

#include <gtest/gtest.h>

namespace
{

TEST(DetectionCategoriesTest, CategoryOfEveryDetectionType)
{
    struct Case
    {
        int detectionType;
        int category;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}, {5, 2}, {6, 4}, {7, 2}, {8, 4}, {9, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(utils::detectionCategoryOfTypeV2(c.detectionType), c.category) << c.detectionType;
        EXPECT_EQ(utils::detectionCategoryOfTypeV1(c.detectionType), c.category) << c.detectionType;
    }
}

TEST(DetectionCategoriesTest, TablesDifferOnlyInTheRuleCategoryName)
{
    const auto v2 = utils::detectionCategoriesV2();
    const auto v1 = utils::detectionCategoriesV1();
    ASSERT_EQ(v2.size(), 5u);
    ASSERT_EQ(v1.size(), 5u);
    const char* namesV2[] = {"DETECTION_CATEGORY_UNSPECIFIED", "DETECTION_CATEGORY_EDR_RULE",
                             "DETECTION_CATEGORY_FIREWALL_RULE", "DETECTION_CATEGORY_ANTIVIRUS",
                             "DETECTION_CATEGORY_HIPS"};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(v2[i].name, namesV2[i]);
        EXPECT_EQ(v2[i].number, static_cast<int>(i));
        EXPECT_EQ(v1[i].number, static_cast<int>(i));
        if (i != 1)
        {
            EXPECT_EQ(v1[i].name, v2[i].name);
        }
    }
    EXPECT_EQ(v1[1].name, "DETECTION_CATEGORY_CORRELATION_RULE");
}

TEST(DetectionCategoriesTest, DetectionTypesOfCategoryName)
{
    struct Case
    {
        const char* name;
        std::vector<int> types;
    };
    const Case cases[] = {
        {"DETECTION_CATEGORY_UNSPECIFIED", {0}},
        {"DETECTION_CATEGORY_EDR_RULE", {1}},
        {"DETECTION_CATEGORY_FIREWALL_RULE", {5, 7}},
        {"DETECTION_CATEGORY_ANTIVIRUS", {2, 3}},
        {"DETECTION_CATEGORY_HIPS", {6, 4, 8}},
        {"detection_category_hips", {0}},
        {"DETECTION_CATEGORY_CORRELATION_RULE", {0}},
        {"DETECTION_CATEGORY_HIPS ", {0}},
        {"", {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::detectionTypesOfCategoryV2(c.name), c.types) << c.name;
}

}  // namespace
