#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/language/ExclusionConditionPart.h"

namespace rulez
{

// The conditions of the simple exclusion form, gathered while the body of an exclusion's rule is
// read. One level only: the last process level element met decides where they all belong.
struct ExclusionSummary
{
    std::int32_t level = 0;  // 0 process, 1 parentprocess, 2 ancestor
    std::optional<std::int32_t> signatureType;
    bool elfFile = false;
    std::u16string signatureTypeOperator;
    std::vector<std::u16string> fileNames;
    std::vector<std::u16string> filePaths;
    std::vector<std::u16string> commandLines;
    std::vector<std::u16string> signers;
    std::vector<std::u16string> sha1Hashes;
    std::vector<std::u16string> sha256Hashes;
    std::vector<std::u16string> users;

    // The condition part with the summary's lists in the group of its level, the other groups
    // empty and no operations.
    ExclusionConditionPart toConditionPart() const;
};

}  // namespace rulez
