/*
 * Lets the exporter read and set the migration status held by the cloud. Each call first makes a
 * new operation context and then hands it to the API client, so neither pointer may be null. When
 * making the context throws, the client is not called.
 */
#include "cloud/migration/Orchestrator.h"

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/migration/IMigrationOrchestratorApi.h"

namespace nimbra
{

Orchestrator::Orchestrator(std::unique_ptr<microservice_api::IMigrationOrchestratorApi> api,
                           std::unique_ptr<microservice_api::IOperationContextFactory> contexts)
    : m_api(std::move(api)), m_contexts(std::move(contexts))
{
}

// The factory goes before the client.
Orchestrator::~Orchestrator()
{
    m_contexts.reset();
}

ExportMigrationStatus Orchestrator::getMigrationStatus()
{
    const microservice_api::OperationContext context = m_contexts->createContext();
    return m_api->getMigrationStatus(context);
}

void Orchestrator::setMigrationStatus(ExportMigrationStatus status)
{
    const microservice_api::OperationContext context = m_contexts->createContext();
    m_api->setMigrationStatus(context, status);
}

}  // namespace nimbra
