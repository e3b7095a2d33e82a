#pragma once

#include <memory>

#include "cloud/migration/EdrDataExporter.h"

namespace microservice_api
{
class IMigrationOrchestratorApi;
class IOperationContextFactory;
}  // namespace microservice_api

namespace nimbra
{

// Asks the cloud's migration orchestrator, each time with a fresh service-account context; errors of either
// pass through.
class Orchestrator final : public EdrDataExporter::IOrchestrator
{
public:
    Orchestrator(std::unique_ptr<microservice_api::IMigrationOrchestratorApi> api,
                 std::unique_ptr<microservice_api::IOperationContextFactory> contexts);
    ~Orchestrator() override;

    ExportMigrationStatus getMigrationStatus() override;
    void setMigrationStatus(ExportMigrationStatus status) override;

private:
    std::unique_ptr<microservice_api::IMigrationOrchestratorApi> m_api;
    std::unique_ptr<microservice_api::IOperationContextFactory> m_contexts;
};

}  // namespace nimbra
