/*
 * Runs the export from start to end on the calling thread. It opens a channel from the ingress
 * settings and asks for an exporter, whose absence ends the step. Otherwise the data is prepared,
 * exported and cleaned up, in that order, each stage with data areas supplied by the same factory.
 */
#include "app/application/EdrDataExportStep.h"

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "cloud/migration/CreateEdrDataExporter.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "rules/definitions/EdrDataExportPreparer.h"
#include "web/microservices/MicroserviceOperationContextFactory.h"

namespace application
{

void runEdrDataExportWhenDue(IReporting& reporting, utils::ConfigurationManager& configuration,
                             utils::CredentialsStore* credentials, const std::shared_ptr<web::TokenProvider>& tokens,
                             groups::IGroupsManager& groups, da::IDataAccessFactory& dataAccessFactory)
{
    const auto settings =
        microservice_api::KelvoDefaultIngressSettings::readOrDisable(configuration, credentials, reporting);
    const microservice_api::MicroserviceChannel channel{settings.serverUuid, settings.createChannel()};
    // Captures the parameters by reference, which holds because the exporter that receives it is
    // local and gone before this function returns.
    const nimbra::ExportContextsMaker makeContexts = [&] {
        return web::createMicroserviceOperationContextFactory("NimbraMicroservices", &configuration, tokens, &reporting,
                                                              "edr_legacy", credentials);
    };
    std::unique_ptr<nimbra::EdrDataExporter> exporter = nimbra::createEdrDataExporter(
        reporting, configuration, channel, groups, makeContexts, utils::defaultTimeSource());
    // Without an exporter the preparer is never created, so the database is left untouched by this
    // step.
    if (!exporter)
        return;
    rules::EdrDataExportPreparer preparer(reporting, groups, configuration);
    // When preparation returns false, both the export and the clean-up are skipped. An exception
    // from the export likewise passes over the clean-up.
    if (preparer.prepare(da::supplyDataAreas<da::ICloudExportData, da::IRulesVersionsData>(dataAccessFactory)))
    {
        exporter->run(da::supplyDataAreas<da::ICloudExportData, da::IConfigurationData>(dataAccessFactory));
        preparer.cleanUp(da::supplyDataArea<da::ICloudExportData>(dataAccessFactory));
    }
}

}  // namespace application
