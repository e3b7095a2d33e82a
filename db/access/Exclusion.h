#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace da
{

// The values one process scope of a simple exclusion compares (the process, its parent or any ancestor).
struct ExclusionConditionGroup
{
    std::vector<std::string> fileNames;     // FileItem.FileName
    std::vector<std::string> filePaths;     // FileItem.Path
    std::vector<std::string> cmdLines;      // ProcessInfo.CommandLine
    std::vector<std::string> signers;       // Module.SignerName
    std::vector<std::string> sha1Hashes;    // Module.Sha1
    std::vector<std::string> sha256Hashes;  // Module.Sha256
    std::vector<std::string> users;         // ProcessInfo.ProcessOwner
    std::optional<std::int32_t> signType;   // the signature state score the scope compares with
    std::string signTypeOperator;
};

// The form the console edits an exclusion in when it is not written as rule XML.
struct ExclusionSimpleDefinition
{
    ExclusionConditionGroup process;
    ExclusionConditionGroup parentProcess;
    ExclusionConditionGroup ancestor;
    std::vector<std::uint8_t> operations;  // operation type numbers
    bool referToElfFile = false;
};

// What an exclusion is, apart from its XML body.
struct ExclusionDefinition
{
    std::string name;
    std::string comment;
    std::string category;
    bool isAdvanced = false;
    std::string advancedDefinition;
    ExclusionSimpleDefinition simpleDefinition;
    std::vector<std::string> actions;
};

// One rule an exclusion is linked to.
struct ExclusionRuleSummary
{
    std::int32_t severity = 0;  // class of severityScore
    std::int32_t severityScore = 0;
    std::int32_t ruleId = 0;
    boost::uuids::uuid guid{};
    std::int32_t ruleFamilyId = 0;
    std::string name;
    std::string author;
    std::string category;
    std::int32_t status = 0;
};

// The stored exclusion. The body (its rule XML) travels beside it.
struct Exclusion
{
    std::int32_t id = 0;
    std::string author;
    std::tm timestamp{};
    bool enabled = true;
    boost::uuids::uuid guid{};
    std::int32_t state = 0;
    boost::uuids::uuid creatorUuid{};  // nil for the built-in exclusions
    boost::uuids::uuid editorUuid{};
    std::int32_t valueB = 1;
    ExclusionDefinition definition;
    std::vector<std::int32_t> ruleFamilyIds;
    std::vector<ExclusionRuleSummary> rulesSummary;
    std::int32_t valueC = 0;
    std::optional<boost::uuids::uuid> exclusionUuid;
    std::vector<boost::uuids::uuid> targetUuids;
    std::vector<boost::uuids::uuid> ruleUuids;
};

// An exclusion as stored, with its XML body.
struct StoredExclusion
{
    Exclusion exclusion;
    std::string xml;
};

}  // namespace da
