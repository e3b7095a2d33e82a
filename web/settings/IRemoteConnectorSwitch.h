#pragma once

#include <memory>

namespace web
{

class IConnection;

// The remote connector process as the console switches it on and off.
class IRemoteConnectorSwitch
{
public:
    virtual ~IRemoteConnectorSwitch() = default;

    // Starts a registration that answers the request on the connection once it has ended; false when none
    // could start (one is still running, or the credentials are missing) and nothing was sent.
    virtual bool registerAgent(const std::shared_ptr<IConnection>& connection) = 0;
    // Stops the process; with persist the stored settings are switched off. Throws when the running process
    // cannot be stopped.
    virtual void disable(bool persist) = 0;
};

}  // namespace web
