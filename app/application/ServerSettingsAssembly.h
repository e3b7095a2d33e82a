#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/utils/Ticks.h"
#include "web/settings/ServerInfoHandler.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace impl
{
class AsioServerBase;
}
namespace web
{
class AsyncRequestsHandler;
class AuthenticationProvider;
class RequestAuthHandler;
class ConfigHandler;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityRuleHelper;
class IUsersTasksControl;
class HealthCheckHandler;
class IRemoteConnectorSwitch;
}  // namespace web
namespace da
{
class NotificationHandler;
}  // namespace da
namespace jwt
{
class Token;
}
namespace telemetry
{
class ITelemetryClient;
}

namespace application
{

// The server's own administration routes: the configuration values, the health endpoints, the console's
// constants script and the server settings page, with what they need of the running server.
class ServerSettingsAssembly
{
public:
    struct Collaborators
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        da::IDataAccessFactory& dataAccess;
        web::AuthenticationProvider& authentication;
        // Where the configuration routes' durations go; may be null.
        telemetry::ITelemetryClient* telemetry = nullptr;
        // The health endpoints' probes; see HealthCheckHandler.
        std::function<bool()> consoleAvailable{};
        std::function<bool()> identityServerAvailable{};
        std::function<utils::TimePoint()> lastUploadTime{};
        std::function<utils::TimePoint()> lastAuthorizedRequestTime{};
        // The remote connector process; null leaves its switch out.
        web::IRemoteConnectorSwitch* remoteConnector = nullptr;
        // Whether the caller may see the incidents of an access group, for the assistant's questions; empty:
        // no incident is shown to the assistant.
        std::function<bool(const jwt::Token&, std::int32_t accessGroup)> incidentVisibility{};
        // The notification panel's list queries and the notifications' writer; without both the panel's
        // routes are left out.
        const web::HandlerCapabilityJsonGenerator* grid = nullptr;
        da::NotificationHandler* notifications = nullptr;
        // After a notification's resolution changed exclusions or rules.
        std::function<void()> rulesAndExclusionsChanged{};
        // Server.Cloud as read at start: only a cloud server shows the portal's announcements.
        std::function<bool()> cloudServer{};
        // The groups whose computers a console user may see, for the count of active notifications.
        std::function<std::vector<std::int32_t>(const jwt::Token&)> accessibleGroups{};
        // An accepted automatic exclusion's task that resolves the detections it matches; may be null.
        const web::HandlerCapabilityRuleHelper* ruleHelper = nullptr;
        web::IUsersTasksControl* usersTasks = nullptr;
    };

    // settings: everything the settings page and the constants script need of the server.
    ServerSettingsAssembly(const Collaborators& collaborators, web::ServerInfoHandler::Services settings);
    ~ServerSettingsAssembly();
    ServerSettingsAssembly(const ServerSettingsAssembly&) = delete;
    ServerSettingsAssembly& operator=(const ServerSettingsAssembly&) = delete;

    void addRoutes(impl::AsioServerBase& webConsole, web::RequestAuthHandler& gate, web::AsyncRequestsHandler* pool);
    web::ServerInfoHandler& serverInfo() const noexcept;

    // Server.HealthCheckTimeout, 10 s unless set.
    static utils::Ticks readHealthCheckTimeout(const utils::ConfigurationManager& configuration);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace application
