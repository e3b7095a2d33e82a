#pragma once

// The client of one of the export's streaming services. Included by their sources only: it brings in gRPC.

#include <memory>
#include <utility>

#include <grpcpp/client_context.h>

#include "cloud/microservices/MicroserviceApi.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "cloud/microservices/MicroserviceCallSupport.h"
#include "cloud/migration/DisabledMigrationStreamService.h"
#include "common/config/ConfigurationManager.h"

namespace microservice_api
{

// Interface (the export's view of the service) over the generated Service; each call is a Migrator made
// from the reporting, the call's client context, the stub and whether calls are logged.
template <class Interface, class Service, class Migrator>
class MigrationStreamService final : public Interface, public IMicroserviceApi<Service, MicroserviceApiError>
{
public:
    MigrationStreamService(const MicroserviceClientConfig& config, const MicroserviceChannel& channel,
                           IReporting& reporting)
        : IMicroserviceApi<Service, MicroserviceApiError>(config, channel, reporting), m_reporting(reporting)
    {
    }

    bool isEnabled() const override { return true; }

    std::unique_ptr<typename Interface::IStreamMigrator> createStreamMigrator(const OperationContext& context) override
    {
        auto client = std::make_shared<grpc::ClientContext>();
        this->prepareContext(context, *client, false);
        return std::make_unique<Migrator>(m_reporting, std::move(client), this->stub(), this->isCallLoggingEnabled());
    }

    // The disabled service when NimbraMicroservices.Enabled is false; otherwise it needs the channel (throws
    // MicroserviceApiError "Kelvo channel is not initialized") and registers its settings listener.
    static std::unique_ptr<Interface> create(const MicroserviceClientConfig& config,
                                             utils::ConfigurationManager& configuration, IReporting& reporting,
                                             const MicroserviceChannel* channel)
    {
        if (!configuration.getBool("NimbraMicroservices", "Enabled", false))
            return std::make_unique<DisabledMigrationStreamService<Interface>>();
        channel->ensureInitialized();
        auto service = std::make_unique<MigrationStreamService>(config, *channel, reporting);
        configuration.addListener(service->listener());
        return service;
    }

private:
    IReporting& m_reporting;
};

}  // namespace microservice_api
