#pragma once

#include <memory>

#include "cloud/migration/EdrDataExporter.h"
#include "cloud/migration/ExportContexts.h"

namespace microservice_api
{
struct MicroserviceChannel;
}  // namespace microservice_api

namespace utils
{
class ITimeSource;
}

namespace nimbra
{

// The orchestrator of the export: a dummy that says PENDING when NimbraDataExporter.DummyOrchestrator is
// set, none when the cloud services are disabled, else the cloud's. Errors of the client's creation leave it.
std::unique_ptr<EdrDataExporter::IOrchestrator>
createExportOrchestrator(IReporting& reporting, utils::ConfigurationManager& configuration,
                         const microservice_api::MicroserviceChannel& channel, const ExportContextsMaker& makeContexts);

// An exporter only when the export is enabled, this is a cloud server, its data is not migrated yet and the
// orchestrator says PENDING. Errors of the orchestrator client's creation leave it; those of the status
// query and of the workers' creation are logged and give none.
std::unique_ptr<EdrDataExporter>
createEdrDataExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                      const microservice_api::MicroserviceChannel& channel, groups::IGroupsManager& groups,
                      const ExportContextsMaker& makeContexts, utils::ITimeSource& time);

}  // namespace nimbra
