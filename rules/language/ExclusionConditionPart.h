#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/model/EOperationType.h"

namespace rulez
{

// What the simple form of an exclusion compares at one process level.
struct ExclusionConditionLists
{
    std::vector<std::string> fileNames;
    std::vector<std::string> filePaths;
    std::vector<std::string> cmdLines;
    std::vector<std::string> signers;
    std::vector<std::string> sha1Hashes;
    std::vector<std::string> sha256Hashes;
    std::vector<std::string> users;
    std::optional<std::int32_t> signType;
    std::string signTypeOperator;

    bool operator==(const ExclusionConditionLists&) const = default;
};

// The condition part of a stored exclusion: one group per process level, the operations and
// whether the exclusion is about an ELF file.
struct ExclusionConditionPart
{
    ExclusionConditionLists process;
    ExclusionConditionLists parentProcess;
    ExclusionConditionLists ancestor;
    std::vector<rules::EOperationType> operations;
    bool referToElfFile = false;

    bool operator==(const ExclusionConditionPart&) const = default;
};

}  // namespace rulez
