#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace utils
{

// A category of the cloud incident schema with the stored detection types that fall into it.
struct detectionCategoryRow
{
    std::string_view name;
    int number;
    std::span<const int> detectionTypes;
};

// Version 2 and version 1 of the cloud schema's categories that stored detections map to.
std::span<const detectionCategoryRow> detectionCategoriesV2();
std::span<const detectionCategoryRow> detectionCategoriesV1();

// The category number of a stored detection type; a type in no category is 0 (unspecified).
int detectionCategoryOfTypeV2(int detectionType);
int detectionCategoryOfTypeV1(int detectionType);

// The detection types of a version 2 category named byte for byte; an unknown name gives {0}.
std::vector<int> detectionTypesOfCategoryV2(std::string_view categoryName);

}  // namespace utils
