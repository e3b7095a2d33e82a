#pragma once

#include <memory>

#include "cloud/migration/EdrDataExporter.h"
#include "cloud/migration/ExportContexts.h"

namespace microservice_api
{
class IRulesExclusionsMigrationSvc;
class IOperationContextFactory;
struct MicroserviceChannel;
}  // namespace microservice_api

namespace utils
{
class ITimeSource;
}

namespace nimbra
{

// Streams the instance settings, then every rule, then every exclusion to the cloud's rule-management
// service, marks every sent entry and records the entries the service reports as failed.
class RulesExclusionsExporter final : public EdrDataExporter::IWorker
{
public:
    RulesExclusionsExporter(IReporting& reporting,
                            std::unique_ptr<microservice_api::IRulesExclusionsMigrationSvc> service,
                            std::unique_ptr<microservice_api::IOperationContextFactory> contexts, bool detectOnly,
                            utils::ITimeSource& time);
    ~RulesExclusionsExporter() override;

    // The groups manager is not used.
    bool exportData(groups::IGroupsManager& groups, const ExportDataAreas& data, std::uint64_t batchSize) override;

private:
    IReporting& m_reporting;
    std::unique_ptr<microservice_api::IRulesExclusionsMigrationSvc> m_service;
    std::unique_ptr<microservice_api::IOperationContextFactory> m_contexts;
    bool m_detectOnly;
    utils::ITimeSource& m_time;
};

// A dummy that succeeds when NimbraDataExporter.DummyRulesExclusionsExporter is set; a dummy that fails when the cloud
// services are disabled. Throws what the context factory and the service's creation throw. It reads Server.DetectOnlyMode once, here.
std::unique_ptr<EdrDataExporter::IWorker>
createRulesExclusionsExporter(IReporting& reporting, utils::ConfigurationManager& configuration,
                              const microservice_api::MicroserviceChannel& channel,
                              const ExportContextsMaker& makeContexts, utils::ITimeSource& time);

}  // namespace nimbra
