#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"

namespace da
{

// A rule whose module safe-flag conditions the export preparation turns into exclusions.
struct RuleToConvertForExport
{
    boost::uuids::uuid guid{};
    std::int32_t familyId = 0;
    std::string text;
};

// Who changed an exported item and when, from a JSON text column.
struct ExportAttribution
{
    std::string user;
    utils::TimePoint timestamp{};
    std::optional<std::int32_t> type;
};

struct ExportComment
{
    std::optional<ExportAttribution> created;
    std::optional<ExportAttribution> edited;
    std::string body;
};

// One blocked executable in one group. exportId = entity id + group id * 10^12.
struct BlockedEntityExportData
{
    std::int64_t exportId = 0;
    std::int64_t entityId = 0;
    std::int32_t groupId = 0;
    std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1;
    std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256;
    std::optional<std::string> fileName;
    std::optional<std::string> fileDescription;
    std::optional<std::string> originalFileName;
    std::optional<std::string> internalFileName;
    std::optional<std::string> signerName;
    std::int32_t signatureType = 70;
    std::optional<std::int32_t> reputationAgeDays;
    std::optional<std::int32_t> popularity;
    std::optional<std::int32_t> reputation;
    // 1 block, 2 block and clean.
    std::int64_t responseAction = 0;
    std::string targetUuid;
    bool targetIsGroup = false;
    std::optional<ExportAttribution> blocked;
    std::optional<ExportAttribution> lastChange;
    std::vector<ExportComment> comments;
};

// What exported rules and exclusions share.
struct ExportCommonData
{
    std::string uuid;
    bool enabled = false;
    std::string accessGroupUuid;
    std::string authorUuid;
    // Ticks of 100 ns since 1970; 0 when the stored time cannot be converted.
    std::int64_t created = 0;
    std::optional<ExportAttribution> lastChange;
    std::vector<std::string> targets;
    std::vector<std::string> tags;
};

// exportId = rule id + 2 * 10^12. A rule without a definition is a built-in one.
struct RuleExportData
{
    std::int64_t exportId = 0;
    ExportCommonData common;
    std::int32_t actions = 0;
    std::optional<std::int32_t> furtherActions;
    std::optional<std::string> xmlDefinition;
};

// exportId = exclusion id + 3 * 10^12. An exclusion without a definition is a built-in one.
struct ExclusionExportData
{
    std::int64_t exportId = 0;
    ExportCommonData common;
    std::vector<std::string> ruleUuids;
    std::optional<std::string> name;
    std::optional<std::string> description;
    // The definition element of the stored text, tab-indented; absent when the text is not well-formed.
    std::optional<std::string> definition;
};

// The cloud's answer for one exported item: kind 0 blocked executables, 1 rules and exclusions; status 2
// success, 3 skipped, 4 failed, 0 unspecified.
struct ExportStatus
{
    std::uint64_t sequence = 0;
    std::int32_t kind = 0;
    utils::TimePoint time{};
    std::int32_t status = 0;
    std::string message;
};

// How many current rules and exclusions (stored and generated for the export) there are to export.
struct RulesExclusionsExportCount
{
    std::uint64_t rules = 0;
    std::uint64_t exclusions = 0;
};

}  // namespace da
