#include "app/application/IncidentManagementClient.h"

#include <memory>

#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/microservices/KelvoDefaultIngressSettings.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"

namespace application
{

std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>
makeIncidentManagementApi(IReporting& reporting, utils::ConfigurationManager& configuration,
                          utils::CredentialsStore* credentials)
{
    struct Owned
    {
        std::unique_ptr<microservice_api::MicroserviceChannel> channel;
        std::unique_ptr<kelvo_incidents::IIncidentManagementApi> api;
    };
    auto owned = std::make_shared<Owned>();
    if (configuration.getBoolAtPath("KelvoIncidentManagement.Enabled", false))
    {
        const auto settings =
            microservice_api::KelvoDefaultIngressSettings::readOrDisable(configuration, credentials, reporting);
        owned->channel = std::make_unique<microservice_api::MicroserviceChannel>(
            microservice_api::MicroserviceChannel{settings.serverUuid, settings.createChannel()});
    }
    owned->api = kelvo_incidents::createIncidentManagementApi(&configuration, &reporting, owned->channel.get(),
                                                              utils::defaultTimeSource());
    // The client and its channel live as long as anyone holds the client.
    return std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>(owned, owned->api.get());
}

}  // namespace application
