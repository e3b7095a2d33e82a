#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace da
{

// What an exclusion is, apart from its XML body.
struct ExclusionDefinition
{
    std::string name;
    std::string comment;
    std::string category;
    bool isAdvanced = false;
    std::string advancedDefinition;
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

}  // namespace da
