#pragma once

#include <cstdint>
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
struct RuleToConvertForExport;
}  // namespace da

namespace da
{

// The one-time export of rules, exclusions and blocked executables to the cloud. The calling rules are those of
// IDataAccess.
class ICloudExportData
{
public:
    using time_point = utils::TimePoint;

    virtual ~ICloudExportData() = default;

    // The one-time export of rules, exclusions and blocked executables to the cloud.
    // Empties the tables of the exclusions the preparation generates, before it and after the export.
    virtual bool prepareAdditionalTablesForEdrDataExport() = 0;
    virtual bool cleanUpAdditionalTablesForEdrDataExport() = 0;
    // Stores an exclusion the preparation generated (its UUID, name, explanation, enabled flag and rule
    // family ids) with its text, access group and target group ids, in one transaction.
    virtual bool insertAdditionalExclusionForEdrDataExport(const Exclusion& exclusion, std::string_view xml,
                                                           std::int32_t accessGroupId,
                                                           const std::vector<std::int32_t>& targets) = 0;
    // The current rules with module safe-flag conditions; the vector is emptied first.
    virtual bool getRulesToConvertForExport(std::vector<RuleToConvertForExport>* rules) = 0;
    // A batch of at most batchSize items past offset, in an order that is the same on every call; each
    // replaces the vector's contents. Malformed JSON or XML in a row leaves that field empty.
    virtual bool getBlockedEntitiesExportData(std::uint64_t batchSize, std::uint64_t offset,
                                              std::vector<BlockedEntityExportData>* rows) = 0;
    virtual bool getBlockedEntitiesExportDataCount(std::uint64_t* count) = 0;
    virtual bool getRulesExportData(std::uint64_t batchSize, std::uint64_t offset,
                                    std::vector<RuleExportData>* rows) = 0;
    virtual bool getExclusionsExportData(std::uint64_t batchSize, std::uint64_t offset,
                                         std::vector<ExclusionExportData>* rows) = 0;
    // False, neither set, without a row.
    virtual bool getRulesExclusionsExportDataCount(std::uint64_t* rules, std::uint64_t* exclusions) = 0;
    // Keeps the cloud's last answer for the item; false when nothing was stored.
    virtual bool setExportDataStatus(const ExportStatus& status) = 0;
    // Stores a new version of the rule rule.id with that definition and retires the old one, in one
    // transaction. The family keeps its targets and exclusions, the tags move to the new version and the
    // flag bits other than 16 stay as stored. newRuleId receives the new version's id. False when the
    // old version does not exist.
    virtual bool updateRule(const Rule& rule, std::string_view xml, bool valid, int* newRuleId,
                            audit_log::IAuditContext* audit) = 0;
    // The current rules and every exclusion, in id order, as a database upgrade converts them; replace
    // the lists.
    virtual bool getRulesToConvert(std::vector<StoredRuleToConvert>* rules) = 0;
    virtual bool getExclusionsToConvert(std::vector<StoredRuleToConvert>* exclusions) = 0;
};

}  // namespace da
