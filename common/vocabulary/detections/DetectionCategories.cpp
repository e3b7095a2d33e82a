/*
 * Maps stored detection types to the category numbers of the cloud schema, and for version 2 also
 * a category name back to its types. Both versions share the type lists and the numbers, so a type
 * gets the same number from either table. No type is in two lists, so the order of the rows does
 * not affect the result.
 */
#include "common/vocabulary/detections/DetectionCategories.h"

#include <algorithm>
#include <array>

namespace utils
{

namespace
{

// The rows hold spans into these arrays, which therefore need static storage to outlive each row
// handed out.
constexpr std::array<int, 1> unknownTypes{0};
constexpr std::array<int, 1> ruleTypes{1};
constexpr std::array<int, 2> firewallTypes{5, 7};
constexpr std::array<int, 2> antivirusTypes{2, 3};
// detectionTypesOfCategoryV2 returns the types in this written order, 6, 4, 8.
constexpr std::array<int, 3> hipsTypes{6, 4, 8};

constexpr std::array<detectionCategoryRow, 5> categoriesV2{{
    {"DETECTION_CATEGORY_UNSPECIFIED", 0, unknownTypes},
    {"DETECTION_CATEGORY_EDR_RULE", 1, ruleTypes},
    {"DETECTION_CATEGORY_FIREWALL_RULE", 2, firewallTypes},
    {"DETECTION_CATEGORY_ANTIVIRUS", 3, antivirusTypes},
    {"DETECTION_CATEGORY_HIPS", 4, hipsTypes},
}};

// Version 1 called the rule category after correlation rules; everything else is the same.
constexpr std::array<detectionCategoryRow, 5> categoriesV1{{
    {"DETECTION_CATEGORY_UNSPECIFIED", 0, unknownTypes},
    {"DETECTION_CATEGORY_CORRELATION_RULE", 1, ruleTypes},
    {"DETECTION_CATEGORY_FIREWALL_RULE", 2, firewallTypes},
    {"DETECTION_CATEGORY_ANTIVIRUS", 3, antivirusTypes},
    {"DETECTION_CATEGORY_HIPS", 4, hipsTypes},
}};

// Type 7 is found in the third row and gives 2; type 9 is in no row and gives 0.
int categoryOf(std::span<const detectionCategoryRow> rows, int detectionType)
{
    for (const auto& row : rows)
        if (std::find(row.detectionTypes.begin(), row.detectionTypes.end(), detectionType) != row.detectionTypes.end())
            return row.number;
    return 0;
}

}  // namespace

std::span<const detectionCategoryRow> detectionCategoriesV2()
{
    return categoriesV2;
}

std::span<const detectionCategoryRow> detectionCategoriesV1()
{
    return categoriesV1;
}

int detectionCategoryOfTypeV2(int detectionType)
{
    return categoryOf(categoriesV2, detectionType);
}

int detectionCategoryOfTypeV1(int detectionType)
{
    return categoryOf(categoriesV1, detectionType);
}

std::vector<int> detectionTypesOfCategoryV2(std::string_view categoryName)
{
    for (const auto& row : categoriesV2)
        if (row.name == categoryName)
            return {row.detectionTypes.begin(), row.detectionTypes.end()};
    // The same result as for "DETECTION_CATEGORY_UNSPECIFIED", so a caller cannot tell the two
    // apart.
    return {0};
}

}  // namespace utils
