#pragma once

#include <memory>

#include "cloud/migration/EdrDataExporter.h"
#include "cloud/migration/ExportContexts.h"

namespace microservice_api
{
class IBlockedEntitiesMigrationSvc;
class IOperationContextFactory;
struct MicroserviceChannel;
}  // namespace microservice_api

namespace utils
{
class ITimeSource;
}

namespace nimbra
{

// Streams the blocked executables to the cloud's blocked-executables service and records, per row, that it
// was sent and what the service answered.
class BlockedEntitiesExporter final : public EdrDataExporter::IWorker
{
public:
    BlockedEntitiesExporter(IReporting& reporting,
                            std::unique_ptr<microservice_api::IBlockedEntitiesMigrationSvc> service,
                            std::unique_ptr<microservice_api::IOperationContextFactory> contexts,
                            utils::ITimeSource& time);
    ~BlockedEntitiesExporter() override;

    bool exportData(groups::IGroupsManager& groups, const ExportDataAreas& data, std::uint64_t batchSize) override;

private:
    IReporting& m_reporting;
    std::unique_ptr<microservice_api::IBlockedEntitiesMigrationSvc> m_service;
    std::unique_ptr<microservice_api::IOperationContextFactory> m_contexts;
    utils::ITimeSource& m_time;
};

// A dummy that succeeds when NimbraDataExporter.DummyBlockedEntitiesExporter is set; a dummy that fails when the cloud
// services are disabled. Throws what the context factory and the service's creation throw.
std::unique_ptr<EdrDataExporter::IWorker>
createBlockedEntitiesExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                              const microservice_api::MicroserviceChannel& channel,
                              const ExportContextsMaker& makeContexts, utils::ITimeSource& time);

}  // namespace nimbra
