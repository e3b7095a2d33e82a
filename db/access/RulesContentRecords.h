#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace sql_common
{

// The ids of one stored rule version and of its family (the id of the family's first version).
struct RuleIds
{
    std::int32_t ruleId = 0;
    std::int32_t ruleFamilyId = 0;
};

}  // namespace sql_common

namespace da
{

// The severity class shown for a score: 1 for 1-39, 2 for 40-69, 3 for 70-100, 0 for anything else.
constexpr std::int32_t severityClassOfScore(std::int32_t score) noexcept
{
    if (score >= 1 && score <= 39)
        return 1;
    if (score >= 40 && score <= 69)
        return 2;
    if (score >= 70 && score <= 100)
        return 3;
    return 0;
}

// The installation state of one stored rule row.
struct RuleStatusAndFlags
{
    std::int32_t severity = 0;  // derived from severityScore
    std::int32_t severityScore = 0;
    std::int32_t ruleId = 0;
    boost::uuids::uuid guid{};  // nil when the row has none
    std::int32_t status = 0;    // 0 current, 1 superseded, 2 removed, 3 owned by the cloud
    std::int32_t flags = 0;
    std::int32_t actions = 0;
    bool enabled = false;
};

// What the rule engine needs of one stored rule version besides its status.
struct RuleInfoForRulesEngine
{
    std::int32_t familyId = 0;
    std::string body;  // the rule's XML document, UTF-8
    // The administrator's actions for the rule in place of those of its XML; empty when none is stored.
    std::optional<std::uint32_t> actionsOverride;
};

// The target node ids (groups or computers) of each rule family, and of each exclusion.
using TargetsByRules = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;
using TargetsByExclusions = std::unordered_map<std::int32_t, std::vector<std::int32_t>>;

// The diagnostic task that asked for a rule's evaluation to be written down. A stopped task stays linked to
// its rule until it is deleted, so that its report can still be fetched.
struct RuleDiagnosticTask
{
    std::int32_t taskId = 0;
    std::optional<boost::uuids::uuid> analysisUuid;
    bool isActive = true;
};

// What the database keeps of a rule read from its XML when the rule is stored by its guid. Texts the
// console shows are UTF-16, as the rule reader gives them.
struct RuleToStore
{
    std::u16string name;
    std::u16string message;
    std::u16string category;
    std::int32_t severityScore = 55;
    boost::uuids::uuid guid{};
    std::int32_t os = 3;  // 0 Windows, 1 OSX, 2 Linux, 3 any
    std::uint32_t actions = 0;
    std::int32_t maliciousTarget = 0;  // 3: none
    boost::uuids::uuid creatorUuid{};
    boost::uuids::uuid accessGroupUuid{};
    std::vector<std::string> mitreIds;
    std::vector<boost::uuids::uuid> ruleRefs;
};

// One translated text of a built-in rule.
struct RuleLocalization
{
    boost::uuids::uuid ruleGuid{};
    std::int32_t part = 0;
    std::int32_t languageIndex = 0;
    std::u16string text;
};

// One translated tag name.
struct RuleTagSingleLocalization
{
    std::u16string tagName;
    std::int32_t languageIndex = 0;
    std::u16string text;
};

// A MITRE ATT&CK technique: its id ("T1059") and its name.
// What the console's lists of chosen rules show of each.
struct RuleSummaryInfo
{
    std::int32_t ruleId = 0;
    std::int32_t ruleFamilyId = 0;
    std::int32_t severity = 0;  // the level of the score
    std::int32_t severityScore = 0;
    std::string name;
    std::string author;
    std::string category;
    std::int32_t status = 0;
};

// A rule named by its id and name.
struct RuleIdAndName
{
    std::int32_t id = 0;
    std::string name;
};

struct MitreField
{
    std::string id;
    std::string name;
};

// One language's text of a translation resource.
struct TranslationResource
{
    std::int64_t resourceId = 0;
    std::int32_t language = 0;
    std::string text;
};

// The state of one stored built-in exclusion: 1 marks a deleted one.
struct ExclusionState
{
    std::int32_t id = 0;
    boost::uuids::uuid guid{};
    std::int32_t state = 0;
};

}  // namespace da
