#include "app/application/ServerLayout.h"

#include "app/application/Configuration.h"
#include "common/config/ConfigurationManager.h"

namespace application
{

ServerLayout planServers(const utils::ConfigurationManager& configuration, const Configuration& snapshot)
{
    ServerLayout layout;
    if (configuration.getBoolAtPath("Server.useUnsecureConnection", false))
    {
        layout.webConsoleName = "UnsecureFrontendServer";
        layout.webConsoleSecure = false;
    }
    else
    {
        layout.redirection = true;
        layout.webConsoleName = "SecureFrontendServer";
    }
    // Compared on the two HTTPS records even when the console runs on the plain listener.
    layout.dataServerIsWebConsole = snapshot.webConsoleListener.port == snapshot.agentsListener.port;
    return layout;
}

}  // namespace application
