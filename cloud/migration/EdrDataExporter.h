#pragma once

#include <cstdint>
#include <memory>

#include "cloud/migration/ExportMigrationStatus.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;
namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace da
{
class ICloudExportData;
class IConfigurationData;
}  // namespace da

namespace nimbra
{

// The data-access areas an export reads, views of one object.
struct ExportDataAreas
{
    // The rows to export and the status of each entry sent.
    da::ICloudExportData& exports;
    // The stored settings that the exported instance settings carry.
    da::IConfigurationData& configuration;
};

// The one-time export of a server's rules, exclusions and blocked executables to the cloud services: the
// rules-and-exclusions worker first, the blocked-entities worker only after it, and the outcome recorded
// with the orchestrator and in the server's configuration.
class EdrDataExporter
{
public:
    class IOrchestrator
    {
    public:
        virtual ~IOrchestrator() = default;
        virtual ExportMigrationStatus getMigrationStatus() = 0;
        // Only SUCCEEDED or FAILED.
        virtual void setMigrationStatus(ExportMigrationStatus status) = 0;
    };

    class IWorker
    {
    public:
        virtual ~IWorker() = default;
        // True when this worker's whole data set reached its service; may throw, which counts as false.
        virtual bool exportData(groups::IGroupsManager& groups, const ExportDataAreas& data,
                                std::uint64_t batchSize) = 0;
    };

    EdrDataExporter(IReporting& reporting, groups::IGroupsManager& groups, utils::ConfigurationManager& configuration,
                    std::unique_ptr<IWorker> rulesExclusions, std::unique_ptr<IWorker> blockedEntities,
                    std::unique_ptr<IOrchestrator> orchestrator, std::uint64_t batchSize);
    ~EdrDataExporter();

    // True after a complete export that the orchestrator and the configuration both recorded; otherwise
    // FAILED is reported and the local flags stay unset.
    // Both workers read through one data-access object of the supplier.
    using DataAreas = da::DataAreasSupplier<da::ICloudExportData, da::IConfigurationData>;
    bool run(const DataAreas& dataAreas);

private:
    void reportFailure();

    IReporting& m_reporting;
    groups::IGroupsManager& m_groups;
    utils::ConfigurationManager& m_configuration;
    std::unique_ptr<IWorker> m_rulesExclusions;
    std::unique_ptr<IWorker> m_blockedEntities;
    std::unique_ptr<IOrchestrator> m_orchestrator;
    std::uint64_t m_batchSize;
};

}  // namespace nimbra
