#pragma once

#include <memory>

#include "cloud/migration/ExportMigrationStatus.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice_api
{

class OperationContext;
struct MicroserviceChannel;

// The cloud service that says whether this installation's one-time export is due and hears how it ended.
class IMigrationOrchestratorApi
{
public:
    virtual ~IMigrationOrchestratorApi() = default;
    // Throws MigrationOrchestratorApiError.
    virtual nimbra::ExportMigrationStatus getMigrationStatus(const OperationContext& context) = 0;
    // Only SUCCEEDED or FAILED; anything else throws before a call is made.
    virtual void setMigrationStatus(const OperationContext& context, nimbra::ExportMigrationStatus status) = 0;
};

// A client that answers UNSPECIFIED and sends nothing when NimbraMicroservices.Enabled is false. Throws
// MicroserviceApiError without a channel and MigrationOrchestratorApiError without the console server UUID.
std::unique_ptr<IMigrationOrchestratorApi> createMigrationOrchestratorApi(utils::ConfigurationManager* configuration,
                                                                          IReporting* reporting,
                                                                          const MicroserviceChannel* channel);

}  // namespace microservice_api
