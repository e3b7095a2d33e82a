/*
 * Decides at start-up whether the one-time export is due and, if so, assembles the exporter with
 * its orchestrator and two workers. The gates run from cheap to costly: local settings first, then
 * the creation of the orchestrator client, then the status query to the cloud. A null result means
 * that there is nothing to run, and each gate that stops the export logs a line from which the
 * reason can be read. The orchestrator that answered the query is handed to the exporter, which
 * later reports the outcome through it.
 */
#include "cloud/migration/CreateEdrDataExporter.h"

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/migration/BlockedEntitiesExporter.h"
#include "cloud/migration/IMigrationOrchestratorApi.h"
#include "cloud/migration/Orchestrator.h"
#include "cloud/migration/RulesExclusionsExporter.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/reporting/IReporting.h"

namespace nimbra
{

namespace
{

// Every start until the first success exports again; nothing is reported.
class DummyOrchestrator final : public EdrDataExporter::IOrchestrator
{
public:
    ExportMigrationStatus getMigrationStatus() override { return ExportMigrationStatus::PENDING; }
    void setMigrationStatus(ExportMigrationStatus) override {}
};

// Serves both as the fallback for a missing setting and as the replacement for one that is zero or
// negative.
constexpr int DefaultBatchSize = 500;

}  // namespace

std::unique_ptr<EdrDataExporter::IOrchestrator>
createExportOrchestrator(IReporting& reporting, utils::ConfigurationManager& configuration,
                         const microservice_api::MicroserviceChannel& channel, const ExportContextsMaker& makeContexts)
{
    // Tested ahead of the Enabled setting, so the dummy can be used with the cloud services
    // switched off.
    if (configuration.getBool("NimbraDataExporter", "DummyOrchestrator", false))
    {
        reporting.info("EdrDataExporter: Create dummy export orchestrator");
        return std::make_unique<DummyOrchestrator>();
    }
    // Without this test the factory below would return its own disabled client, which answers
    // UNSPECIFIED; null lets the caller log that the API is not enabled.
    if (!configuration.getBool("NimbraMicroservices", "Enabled", false))
        return nullptr;
    auto api = microservice_api::createMigrationOrchestratorApi(&configuration, &reporting, &channel);
    auto contexts = makeContexts();
    // The maker may return an empty factory, and the orchestrator is not built without one.
    if (!contexts)
        return nullptr;
    return std::make_unique<Orchestrator>(std::move(api), std::move(contexts));
}

std::unique_ptr<EdrDataExporter>
createEdrDataExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                      const microservice_api::MicroserviceChannel& channel, groups::IGroupsManager& groups,
                      const ExportContextsMaker& makeContexts, utils::ITimeSource& time)
{
    if (!configuration.getBool("NimbraDataExporter", "Enabled", false) || !utils::isCloudServer(&configuration))
    {
        reporting.info("EdrDataExporter: Data export is disabled");
        return nullptr;
    }
    if (utils::isEdrDataMigrated(&configuration))
    {
        reporting.info("EdrDataExporter: Data already exported");
        return nullptr;
    }
    // Created outside the try block, so a missing account or server UUID reaches the caller as an
    // exception instead of being logged as a failed status query.
    std::unique_ptr<EdrDataExporter::IOrchestrator> orchestrator =
        createExportOrchestrator(reporting, configuration, channel, makeContexts);
    if (!orchestrator)
    {
        reporting.info("EdrDataExporter: Migration Orchestrator API is not enabled, skipping data export");
        return nullptr;
    }
    try
    {
        const ExportMigrationStatus status = orchestrator->getMigrationStatus();
        reporting.info("EdrDataExporter: Migration status = {}", exportMigrationStatusName(status));
        // FAILED stops here as well: after a failed export, another attempt needs the orchestrator
        // to answer PENDING again.
        if (status != ExportMigrationStatus::PENDING)
            return nullptr;
        // Kept signed until it is checked below, because a negative value cast to an unsigned type
        // would become a huge batch. A setting of 200 stays 200, while 0 and -5 both give 500.
        const int batchSize = configuration.getInt("NimbraDataExporter", "BatchSize", DefaultBatchSize);
        auto blockedEntities = createBlockedEntitiesExporter(reporting, configuration, channel, makeContexts, time);
        auto rulesExclusions = createRulesExclusionsExporter(reporting, configuration, channel, makeContexts, time);
        // A batch of no rows would read the same empty batch for ever.
        return std::make_unique<EdrDataExporter>(
            reporting, groups, configuration, std::move(rulesExclusions), std::move(blockedEntities),
            std::move(orchestrator), static_cast<std::uint64_t>(batchSize > 0 ? batchSize : DefaultBatchSize));
    }
    catch (const std::exception& e)
    {
        reporting.errorWithException(e, "EdrDataExporter: Failed to get migration status");
    }
    return nullptr;
}

}  // namespace nimbra
