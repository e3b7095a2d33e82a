#pragma once

#include <functional>
#include <string>

namespace telemetry
{

class ITelemetryClient;

// Decides when payload documents leave the server and where they go.
class ITelemetryChannel
{
public:
    virtual ~ITelemetryChannel() = default;
    // Delivers one document; true when it arrived.
    virtual bool send(const std::string& document) = 0;
    // Takes the client's payload (clearing it) and sends each document while keepGoing says so; false when
    // keepGoing stopped it.
    virtual bool sendAll(ITelemetryClient& client, const std::function<bool()>& keepGoing);
    virtual bool canSend() { return true; }
    // The server or one of its agents looks like a testing installation.
    virtual void onTestingEnvironmentDetected() {}
};

}  // namespace telemetry
