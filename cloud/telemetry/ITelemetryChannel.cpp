/*
 * Supplies the default delivery loop, which hands a client's payload documents to send one by one.
 */
#include "cloud/telemetry/ITelemetryChannel.h"

#include "cloud/telemetry/ITelemetryClient.h"

namespace telemetry
{

bool ITelemetryChannel::sendAll(ITelemetryClient& client, const std::function<bool()>& keepGoing)
{
    for (const auto& document : client.collectPayload(true))
    {
        // Asked before each document, the first included; an empty function never stops the loop.
        // The result of send does not affect the return value.
        if (keepGoing && !keepGoing())
            return false;
        send(document);
    }
    return true;
}

}  // namespace telemetry
