/*
 * Declares the data access class for exporting rules, exclusions and blocked entities: preparing,
 * filling and cleaning up additional tables, reading export rows page by page, and storing the
 * export status. The paged reads take a batch size and an offset and have count methods beside
 * them. The class adds no fields of its own, so what its methods share comes through the core
 * given to the constructor.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/ICloudExportData.h"

namespace da
{

// ICloudExportData on the calling thread's connection of the shared core.
class CloudExportDataAccess : public virtual DataAccessArea, public virtual ICloudExportData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so this initializer runs only when CloudExportDataAccess
    // is the most derived class; a class built on top of it must pass the core to DataAccessArea
    // itself.
    explicit CloudExportDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    void prepareAdditionalTablesForEdrDataExport() override;
    void insertAdditionalExclusionForEdrDataExport(const da::Exclusion& exclusion, std::string_view xml,
                                                   std::int32_t accessGroupId,
                                                   const std::vector<std::int32_t>& targets) override;
    void cleanUpAdditionalTablesForEdrDataExport() override;
    std::vector<da::RuleToConvertForExport> getRulesToConvertForExport() override;
    std::vector<da::BlockedEntityExportData> getBlockedEntitiesExportData(std::uint64_t batchSize,
                                                                          std::uint64_t offset) override;
    std::uint64_t getBlockedEntitiesExportDataCount() override;
    std::vector<da::RuleExportData> getRulesExportData(std::uint64_t batchSize, std::uint64_t offset) override;
    std::vector<da::ExclusionExportData> getExclusionsExportData(std::uint64_t batchSize,
                                                                 std::uint64_t offset) override;
    da::RulesExclusionsExportCount getRulesExclusionsExportDataCount() override;
    void setExportDataStatus(const da::ExportStatus& status) override;
    std::optional<std::int32_t> updateRule(const da::Rule& rule, std::string_view xml, bool valid,
                                           audit_log::IAuditContext* audit) override;
    std::vector<da::StoredRuleToConvert> getRulesToConvert() override;
    std::vector<da::StoredRuleToConvert> getExclusionsToConvert() override;
};

}  // namespace da
