#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/http/ReplyLimits.h"
#include "tasks/webhooks/IWebhookSender.h"

class IReporting;

namespace http
{
class HttpsClientSession;
}

namespace webhooks
{

// Sends each body over a fresh TLS connection that is closed after the reply. Connections are direct:
// no proxy applies to receivers.
class WebhookHttpsSender : public IWebhookSender
{
public:
    // Makes the client of one request; the default trusts the machine's certificate store.
    using ClientFactory = std::function<std::unique_ptr<http::HttpsClientSession>(IReporting&, const std::string& host,
                                                                                  std::uint16_t port)>;

    // Receivers answer with a status; their bodies are never used, so little of one is kept.
    static constexpr http::ReplyLimits kDefaultReplyLimits{65'536, 1'048'576};

    // Every reply is bounded by `limits` (Server.WebhooksReplyHeadMaxSize, Server.WebhooksReplyBodyMaxSize);
    // one past them fails the delivery.
    explicit WebhookHttpsSender(IReporting& reporting, ClientFactory makeClient = {},
                                http::ReplyLimits limits = kDefaultReplyLimits);
    ~WebhookHttpsSender() override;

    bool sendEvent(WebhooksReceiver& receiver, const WebhookPayload& payload) override;
    bool sendInformation(WebhooksReceiver& receiver, const std::string& body) override;

private:
    // A new client in the receiver (the previous one goes), connected; false after logging the error.
    bool connect(WebhooksReceiver& receiver, const std::string& beforeColon, const std::string& afterColon);
    // Writes the request and reads the reply on the receiver's client, then closes it. Throws
    // boost::system::system_error ("sendRequest") when the request cannot be written.
    struct Exchange;
    Exchange exchange(WebhooksReceiver& receiver, const std::string& request);

    IReporting& m_reporting;
    ClientFactory m_makeClient;
    http::ReplyLimits m_limits;
};

}  // namespace webhooks
