#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "web/settings/IRemoteConnectorSwitch.h"

class IReporting;
namespace web
{
class IConnection;
}  // namespace web
namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
class ITimeSource;
}  // namespace utils

namespace tasks
{

// Runs the Remlink companion program: once with "--register" to register the server with the remote
// endpoint (its standard output is one JSON registration status), then permanently with "--launch" as a
// relay that a watchdog restarts whenever it ends. Registration and disabling come from console requests.
//
// Arguments reach the program as an argument vector, never through a shell; the secrets among them are
// never logged.
class RemlinkHandler : public web::IRemoteConnectorSwitch
{
public:
    struct RegistrationStatus
    {
        bool success = false;
        std::string message;
    };

    // Launches the relay when Remlink.Enabled is set. A program that cannot be started raises
    // std::system_error to the creator. The time source measures the registration's time limit and must
    // outlive the handler. `credentials` defaults to the process-wide store.
    RemlinkHandler(IReporting& reporting, utils::ConfigurationManager& configuration, utils::ITimeSource& time,
                   std::shared_ptr<utils::CredentialsStore> credentials = nullptr);
    // Disables without persisting and waits for the tasks.
    ~RemlinkHandler() override;
    RemlinkHandler(const RemlinkHandler&) = delete;
    RemlinkHandler& operator=(const RemlinkHandler&) = delete;

    // Runs a registration and answers the request through the connection: true when it did (also for a
    // run that outlasted Remlink.TimeoutInSeconds, answered 408); false when nothing was sent.
    bool registerAgent(const std::shared_ptr<web::IConnection>& connection) override;
    // Starts the relay and its watchdog; true when the relay runs.
    bool launchRelay();
    // Stops the relay and its restarts; with persist, Remlink.Enabled becomes false and Remlink.Uri empty.
    // Raises std::system_error ("terminate error") when the running program cannot be terminated.
    void disable(bool persist) override;

    // "--castorepath" and the CA store path when Server.CertsCaStorePath names an existing path; else none.
    std::vector<std::string> caStorePathOption() const;
    const std::string& programPath() const noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tasks
