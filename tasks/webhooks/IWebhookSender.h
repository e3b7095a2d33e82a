#pragma once

#include <string>

#include "tasks/webhooks/WebhookPayload.h"

namespace webhooks
{

struct WebhooksReceiver;

// Delivers bodies to one receiver; called on that receiver's loop thread only.
class IWebhookSender
{
public:
    virtual ~IWebhookSender() = default;
    // True when the receiver accepted the payload (a 2xx reply). Failures of the exchange are logged
    // and answered false.
    virtual bool sendEvent(WebhooksReceiver& receiver, const WebhookPayload& payload) = 0;
    // The first contact, to the receiver's registration address: true only for a 200 reply. Errors of
    // writing the request pass to the caller.
    virtual bool sendInformation(WebhooksReceiver& receiver, const std::string& body) = 0;
};

}  // namespace webhooks
