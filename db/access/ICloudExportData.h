#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/access/StoredRuleToConvert.h"

namespace audit_log
{
class IAuditContext;
}  // namespace audit_log

namespace da
{
struct BlockedEntityExportData;
struct Exclusion;
struct ExclusionExportData;
struct ExportStatus;
struct Rule;
struct RuleExportData;
struct RulesExclusionsExportCount;
struct RuleToConvertForExport;
}  // namespace da

namespace da
{

// The one-time export of rules, exclusions and blocked executables to the cloud. The calling rules are those of
// DataAreas.
class ICloudExportData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ICloudExportData() = default;

    // The one-time export of rules, exclusions and blocked executables to the cloud.
    // Empties the tables of the exclusions the preparation generates, before it and after the export.
    virtual void prepareAdditionalTablesForEdrDataExport() = 0;
    virtual void cleanUpAdditionalTablesForEdrDataExport() = 0;
    // Stores an exclusion the preparation generated (its UUID, name, explanation, enabled flag and rule
    // family ids) with its text, access group and target group ids, in one transaction: a failed step
    // stores none of it.
    virtual void insertAdditionalExclusionForEdrDataExport(const Exclusion& exclusion, std::string_view xml,
                                                           std::int32_t accessGroupId,
                                                           const std::vector<std::int32_t>& targets) = 0;
    // The current rules with module safe-flag conditions.
    virtual std::vector<RuleToConvertForExport> getRulesToConvertForExport() = 0;
    // A batch of at most batchSize items past offset, in an order that is the same on every call.
    // Malformed JSON or XML in a row leaves that field empty.
    virtual std::vector<BlockedEntityExportData> getBlockedEntitiesExportData(std::uint64_t batchSize,
                                                                              std::uint64_t offset) = 0;
    virtual std::uint64_t getBlockedEntitiesExportDataCount() = 0;
    virtual std::vector<RuleExportData> getRulesExportData(std::uint64_t batchSize, std::uint64_t offset) = 0;
    virtual std::vector<ExclusionExportData> getExclusionsExportData(std::uint64_t batchSize, std::uint64_t offset) = 0;
    virtual RulesExclusionsExportCount getRulesExclusionsExportDataCount() = 0;
    // Keeps the cloud's last answer for the item. A time the column cannot hold (before 1970) is refused
    // as invalid input.
    virtual void setExportDataStatus(const ExportStatus& status) = 0;
    // Stores a new version of the rule rule.id with that definition and retires the old one, in one
    // transaction. The family keeps its targets and exclusions, the tags move to the new version and the
    // flag bits other than 16 stay as stored. The new version's id; empty when the old version does not
    // exist.
    virtual std::optional<std::int32_t> updateRule(const Rule& rule, std::string_view xml, bool valid,
                                                   audit_log::IAuditContext* audit) = 0;
    // The current rules and every exclusion, in id order, as a database upgrade converts them.
    virtual std::vector<StoredRuleToConvert> getRulesToConvert() = 0;
    virtual std::vector<StoredRuleToConvert> getExclusionsToConvert() = 0;
};

}  // namespace da
