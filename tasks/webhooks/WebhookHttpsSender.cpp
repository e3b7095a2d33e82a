#include "tasks/webhooks/WebhookHttpsSender.h"

#include <stdexcept>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>

#include "common/http/HttpsClientSession.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/units/WebhookAddress.h"
#include "tasks/webhooks/WebhookRequest.h"
#include "tasks/webhooks/WebhooksReceiver.h"

namespace webhooks
{
namespace
{

std::vector<std::string> splitAtColons(const std::string& address)
{
    std::vector<std::string> parts;
    boost::algorithm::split(parts, address, [](char c) { return c == ':'; });
    return parts;
}

// The end of the reply's stream is how a receiver that closes the connection says it is done.
bool isEndOfStream(const boost::system::error_code& error)
{
    return error == boost::asio::error::eof || error == boost::asio::ssl::error::stream_truncated;
}

}  // namespace

struct WebhookHttpsSender::Exchange
{
    boost::system::error_code error;
    int status = 0;
};

WebhookHttpsSender::WebhookHttpsSender(IReporting& reporting, ClientFactory makeClient, http::ReplyLimits limits)
    : m_reporting(reporting), m_makeClient(std::move(makeClient)), m_limits(limits)
{
    if (!m_makeClient)
    {
        m_makeClient = [](IReporting& sink, const std::string& host, std::uint16_t port) {
            return std::make_unique<http::HttpsClientSession>(sink, host, port);
        };
    }
}

WebhookHttpsSender::~WebhookHttpsSender() = default;

bool WebhookHttpsSender::connect(WebhooksReceiver& receiver, const std::string& beforeColon,
                                 const std::string& afterColon)
{
    const auto endpoint = webhookEndpoint(beforeColon, afterColon);
    receiver.httpsClient.reset();
    receiver.httpsClient = m_makeClient(m_reporting, endpoint.host, endpoint.port);
    receiver.httpsClient->setReplyLimits(m_limits);
    boost::system::error_code error;
    receiver.httpsClient->establishConnection(error);
    if (error)
    {
        m_reporting.info("Webhooks: https connection error: {}", error.message());
        return false;
    }
    return true;
}

WebhookHttpsSender::Exchange WebhookHttpsSender::exchange(WebhooksReceiver& receiver, const std::string& request)
{
    auto& client = *receiver.httpsClient;
    Exchange result;
    client.writeRequest(request, result.error);
    if (result.error && result.error != boost::asio::ssl::error::stream_truncated)
        throw boost::system::system_error(result.error, "sendRequest");
    result.error.clear();
    auto& reply = client.getReply(result.error);
    result.status = reply.statusCode();
    client.close();
    if (isEndOfStream(result.error))
        result.error.clear();
    return result;
}

bool WebhookHttpsSender::sendEvent(WebhooksReceiver& receiver, const WebhookPayload& payload)
{
    const std::string logAddress = utils::webhookLogForm(receiver.address);
    try
    {
        const auto parts = splitAtColons(receiver.address);
        if (parts.size() == 2 && connect(receiver, parts[0], parts[1]))
        {
            const auto result =
                exchange(receiver, buildWebhookRequest(receiver.address, receiver.hookId, payload.body));
            if (!result.error && result.status >= 200 && result.status < 300)
            {
                m_reporting.debug("Webhooks: sending to '{}' ok. Status: {}. Detail: {}", logAddress, result.status,
                                  payload.detail);
                return true;
            }
            m_reporting.info("Webhooks: sending to '{}' failed. Status: {}. Detail: {}. Error: {}: {}", logAddress,
                             result.status, payload.detail, result.error.value(), result.error.message());
            return false;
        }
        m_reporting.info("Webhooks: message was not delivered to: '{}' ({})", logAddress, payload.detail);
        return false;
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.info("Webhooks: message was not delivered to: '{}' ({})", logAddress, e.what());
        return false;
    }
}

bool WebhookHttpsSender::sendInformation(WebhooksReceiver& receiver, const std::string& body)
{
    const std::string request = buildWebhookRequest(receiver.registrationAddress, receiver.hookId, body);
    const auto parts = splitAtColons(receiver.registrationAddress);
    if (parts.size() < 2)
        return false;
    if (!connect(receiver, parts[0], parts[1]))
        return false;
    const auto result = exchange(receiver, request);
    return !result.error && result.status == 200;
}

}  // namespace webhooks
