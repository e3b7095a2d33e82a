#pragma once

// The two streaming calls of the one-time export. Included by the exporters' sources only: it brings in the
// generated messages.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <grpcpp/support/status.h>

#include "blocked_entities/executables/v1/migration_service.pb.h"
#include "rule_management/v1beta/migration_service.pb.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice_api
{

class OperationContext;
struct MicroserviceChannel;

// Called with each request's number once the request is on the stream.
using OnSent = std::function<void(std::uint64_t)>;

// The bidirectional call that answers every blocked executable with one response.
class IBlockedEntitiesMigrationSvc
{
public:
    // One open call. Its final status is taken once, by close or finish.
    class IStreamMigrator
    {
    public:
        virtual ~IStreamMigrator() = default;
        // False at the first request that could not be written; onSent is not called for it.
        virtual bool write(const std::vector<blocked_entities::executables::v1::MigrateRequest>& requests,
                           const OnSent& onSent) = 0;
        virtual grpc::Status close() = 0;
        virtual grpc::Status finish() = 0;
        // Read only after close or finish has ended the reader.
        virtual const std::vector<blocked_entities::executables::v1::MigrateResponse>& responses() const = 0;
    };

    virtual ~IBlockedEntitiesMigrationSvc() = default;
    virtual bool isEnabled() const = 0;
    virtual std::unique_ptr<IStreamMigrator> createStreamMigrator(const OperationContext& context) = 0;
};

// The client-streaming call that answers the whole stream with one summary.
class IRulesExclusionsMigrationSvc
{
public:
    class IStreamMigrator
    {
    public:
        virtual ~IStreamMigrator() = default;
        virtual bool write(const std::vector<rule_management::v1beta::MigrateRulesAndExclusionsRequest>& requests,
                           const OnSent& onSent) = 0;
        virtual grpc::Status close() = 0;
        virtual grpc::Status finish() = 0;
        virtual const rule_management::v1beta::MigrateRulesAndExclusionsResponse& response() const = 0;
    };

    virtual ~IRulesExclusionsMigrationSvc() = default;
    virtual bool isEnabled() const = 0;
    virtual std::unique_ptr<IStreamMigrator> createStreamMigrator(const OperationContext& context) = 0;
};

// Disabled variants when NimbraMicroservices.Enabled is false; otherwise they need the channel (throws
// MicroserviceApiError "Kelvo channel is not initialized") and register their settings listener.
std::unique_ptr<IBlockedEntitiesMigrationSvc>
createBlockedEntitiesMigrationSvc(utils::ConfigurationManager* configuration, IReporting* reporting,
                                  const MicroserviceChannel* channel);
std::unique_ptr<IRulesExclusionsMigrationSvc>
createRulesExclusionsMigrationSvc(utils::ConfigurationManager* configuration, IReporting* reporting,
                                  const MicroserviceChannel* channel);

}  // namespace microservice_api
