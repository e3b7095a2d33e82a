#pragma once

#include <memory>

class IReporting;

namespace kelvo_incidents
{
class IIncidentManagementApi;
}  // namespace kelvo_incidents

namespace utils
{
class ConfigurationManager;
class CredentialsStore;
}  // namespace utils

namespace application
{

// The server's one client of the cloud incident service, over a channel of its own that it keeps; one that
// changes nothing unless KelvoIncidentManagement is enabled. Throws what the client and the channel settings
// throw: enabled without its service users, the start is refused.
std::shared_ptr<const kelvo_incidents::IIncidentManagementApi>
makeIncidentManagementApi(IReporting& reporting, utils::ConfigurationManager& configuration,
                          utils::CredentialsStore* credentials);

}  // namespace application
