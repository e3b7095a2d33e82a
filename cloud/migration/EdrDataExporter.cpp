/*
 * Runs the two export workers in turn and settles the outcome first with the orchestrator, then in
 * the local configuration. The workers share one set of data areas, which is released before any
 * status is reported on the normal path. Failures, whether returned or thrown, end in one FAILED
 * report and a false result.
 */
#include "cloud/migration/EdrDataExporter.h"

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace nimbra
{

EdrDataExporter::EdrDataExporter(IReporting& reporting, groups::IGroupsManager& groups,
                                 utils::ConfigurationManager& configuration, std::unique_ptr<IWorker> rulesExclusions,
                                 std::unique_ptr<IWorker> blockedEntities, std::unique_ptr<IOrchestrator> orchestrator,
                                 std::uint64_t batchSize)
    : m_reporting(reporting),
      m_groups(groups),
      m_configuration(configuration),
      m_rulesExclusions(std::move(rulesExclusions)),
      m_blockedEntities(std::move(blockedEntities)),
      m_orchestrator(std::move(orchestrator)),
      m_batchSize(batchSize)
{
}

EdrDataExporter::~EdrDataExporter() = default;

bool EdrDataExporter::run(const DataAreas& dataAreas)
{
    try
    {
        auto [exports, configuration] = dataAreas();
        // Holds references into the two handles above, so it must not be used once they are reset.
        const ExportDataAreas data{*exports, *configuration};
        const bool exported = m_rulesExclusions->exportData(m_groups, data, m_batchSize) &&
                              m_blockedEntities->exportData(m_groups, data, m_batchSize);
        // Gives up data access before the calls to the orchestrator, which may be slow and need no
        // rows.
        exports.reset();
        configuration.reset();
        if (!exported)
        {
            reportFailure();
            return false;
        }
        // Comes before the local flags: if this call throws, the flags are not written and the
        // catch block leads to the FAILED report.
        m_orchestrator->setMigrationStatus(ExportMigrationStatus::SUCCEEDED);
        // The cloud already counts this server as migrated; a flag that cannot be stored would make the next
        // start export again over the cloud's copy, so it is a failure the orchestrator must hear of.
        if (!m_configuration.setValue("Server.EdrDataMigrated", true) ||
            !m_configuration.setValue("Server.OnetimeDbIdResetAfterMigration", true))
        {
            m_reporting.error("EdrDataExporter: Unable to store the migration flags");
            reportFailure();
            return false;
        }
        m_reporting.info("EdrDataExporter: Data successfully exported");
        return true;
    }
    catch (const std::exception& e)
    {
        m_reporting.errorWithException(e, "EdrDataExporter: Failed to export data");
    }
    // Reached only after an exception; the other paths have returned.
    reportFailure();
    return false;
}

void EdrDataExporter::reportFailure()
{
    // A report that fails is logged and dropped, so run still returns false to its caller instead
    // of throwing.
    try
    {
        m_orchestrator->setMigrationStatus(ExportMigrationStatus::FAILED);
    }
    catch (const std::exception& e)
    {
        m_reporting.errorWithException(e, "EdrDataExporter: Failed to set migration status");
    }
}

}  // namespace nimbra
