#include "cloud/reputation/CloudTransport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include <boost/asio/ssl/context.hpp>
#include <boost/system/system_error.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "cloud/reputation/VexornSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpConnectionErrCategory.h"
#include "common/http/HttpError.h"
#include "common/http/HttpMessage.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/http/ReplyLimits.h"
#include "common/http/Socket.h"
#include "common/http/SslSocket.h"
#include "common/http/TrustedCertificates.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslError.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/Rfc2818Wrapper.h"

namespace cloudutils
{

namespace
{

constexpr int kHookFailure = 5000;
constexpr std::uint16_t kFallbackPort = 3128;
constexpr std::int64_t kTransportTicksPerSecond = 10'000'000;

struct TransportState
{
    // Outside the time the reputation client has set its sink, what the hooks would log goes nowhere.
    std::atomic<IReporting*> reporting{&DummyIReporting::instance()};
    std::atomic<const utils::ConfigurationManager*> configuration{nullptr};
    std::mutex contextMutex;
    std::unique_ptr<boost::asio::ssl::context> context;
};

TransportState& transport()
{
    static TransportState instance;
    return instance;
}

std::unique_ptr<boost::asio::ssl::context> makeTransportContext()
{
    try
    {
        auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
        context->set_options(boost::asio::ssl::context::no_compression);
        SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
        return context;
    }
    catch (const boost::system::system_error& e)
    {
        throw boost::system::system_error(e.code(), "context");
    }
}

// What one reply may hold: the configured limits, and never a body larger than the caller's buffer.
http::ReplyLimits exchangeReplyLimits(const http::HttpRequestParameters& parameters)
{
    http::ReplyLimits limits;
    if (const utils::ConfigurationManager* configuration = transport().configuration.load())
        limits = http::readReplyLimits(*configuration, "RepunetConnection.ReplyHeadMaxSize",
                                       "RepunetConnection.ReplyBodyMaxSize", limits);
    const std::size_t room = parameters.replyBuffer != nullptr ? parameters.replyLength : 0;
    limits.bodyBytes = std::min(limits.bodyBytes, room);
    return limits;
}

void logExchangeFailure(const http::HttpRequestParameters& parameters, int code, const boost::system::error_code* error)
{
    IReporting& reporting = *transport().reporting.load();
    if (!reporting.passes(Error))
        return;
    const std::string text = fmt::format(
        "Error while receiving Repunet data. Direct host: \"{}\", Direct port: {}, Proxy host: \"{}\", Proxy port: "
        "{}. Error code: {}",
        parameters.host, parameters.port, parameters.proxy.address, parameters.proxy.port, code);
    if (error)
        reporting.logErrorCode(*error, "{}", text);
    else
        reporting.report(Error, text);
}

}  // namespace

void setTransportState(IReporting& reporting, const utils::ConfigurationManager* configuration)
{
    transport().reporting = &reporting;
    transport().configuration = configuration;
}

void resetTransportState()
{
    transport().reporting = &DummyIReporting::instance();
    transport().configuration = nullptr;
    std::lock_guard lock(transport().contextMutex);
    transport().context.reset();
}

boost::asio::ssl::context& transportTlsContext()
{
    std::lock_guard lock(transport().contextMutex);
    if (!transport().context)
        transport().context = makeTransportContext();
    return *transport().context;
}

void prepareTransportTls(IReporting& reporting, const utils::ConfigurationManager* configuration,
                         const std::string& extraTrust)
{
    boost::asio::ssl::context& context = transportTlsContext();
    if (configuration)
        cert::applyOpenSslSecurityLevel(context.native_handle(), configuration);
    context.set_verify_mode(boost::asio::ssl::verify_peer);

    http::installTrustedCertificates(context.native_handle(), extraTrust, reporting);
}

int sendCloudRequest(const std::string& host, std::uint16_t port, const std::uint8_t* request, std::size_t requestSize,
                     std::uint8_t* reply, std::size_t replyCapacity, std::size_t* replyLength,
                     std::uint32_t deadlineSeconds)
{
    try
    {
        http::HttpRequestParameters parameters;
        if (const utils::ConfigurationManager* configuration = transport().configuration.load())
            parameters.proxy = http::readProxySettings(*configuration, 1);
        parameters.host = host;
        parameters.port = port;
        parameters.path = "/";
        parameters.body = request;
        parameters.bodySize = static_cast<std::uint32_t>(requestSize);
        parameters.replyBuffer = reply;
        parameters.replyLength = static_cast<std::uint32_t>(std::min<std::size_t>(replyCapacity, 0xFFFFFFFFu));

        const int code =
            exchangeOverHttp(parameters, static_cast<std::int64_t>(deadlineSeconds) * kTransportTicksPerSecond);
        if (replyLength)
            *replyLength = parameters.replyLength;
        return code == TransportOk ? 0 : kHookFailure;
    }
    catch (const std::exception& e)
    {
        transport().reporting.load()->errorWithException(e, "Error while receiving Repunet data");
        return kHookFailure;
    }
}

int exchangeOverHttp(http::HttpRequestParameters& parameters, std::int64_t deadline)
{
    if (parameters.port == 0)
        parameters.port = kFallbackPort;

    std::unique_ptr<utils::ISocketWrapper> socket;
    if (vexornIsSslEnabled())
    {
        auto secure =
            std::make_unique<utils::SslSocket>(parameters.host, parameters.port, transportTlsContext(), deadline);
        // The host check belongs to this connection alone: other exchanges share the context.
        secure->setPeerVerification(
            utils::Rfc2818Wrapper(*transport().reporting.load(), parameters.host, parameters.host));
        socket = std::move(secure);
    }
    else
    {
        socket = std::make_unique<utils::Socket>(parameters.host, parameters.port, deadline);
    }
    if (parameters.proxy.enabled)
        socket->setProxy(parameters.proxy);
    socket->setReplyLimits(exchangeReplyLimits(parameters));

    boost::system::error_code error = socket->connect();
    if (error)
    {
        logExchangeFailure(parameters, TransportConnectFailed, &error);
        return TransportConnectFailed;
    }

    std::uint32_t flags = http::ConnectionClose | http::MethodPost | http::ContentLength;
    if (parameters.proxy.enabled && socket->viaProxy())
    {
        flags |= http::ViaProxy | http::HttpScheme;
        if (!parameters.proxy.user.empty())
            flags |= http::ProxyAuthorization;
    }
    error = socket->write(http::buildHttpRequest(parameters, flags));
    if (error)
    {
        logExchangeFailure(parameters, TransportWriteFailed, &error);
        return TransportWriteFailed;
    }

    std::string response;
    error = socket->readResponse(response);
    if (error == http::makeErrorCode(http::ReplyBodyTooLarge))
    {
        logExchangeFailure(parameters, TransportBodyTooLarge, &error);
        return TransportBodyTooLarge;
    }
    if (error)
    {
        logExchangeFailure(parameters, TransportReadFailed, &error);
        return TransportReadFailed;
    }

    std::uint64_t contentLength = 0;
    try
    {
        http::BufferedMessage<http::Response> message;
        message.parse(response);
        if (message.statusCode() != 200)
        {
            logExchangeFailure(parameters, TransportBadStatus, nullptr);
            return TransportBadStatus;
        }
        const std::string value = message.header("Content-Length");
        std::size_t used = 0;
        contentLength = std::stoull(value, &used, 10);
        if (used != value.size())
            throw http::Error("Content-Length is not a number");
    }
    catch (const std::exception&)
    {
        logExchangeFailure(parameters, TransportBadReply, nullptr);
        return TransportBadReply;
    }

    const std::size_t headerEnd = response.find("\r\n\r\n");
    const std::size_t buffered =
        (response.size() < 4 || headerEnd == std::string::npos) ? 0 : response.size() - headerEnd - 4;
    if (buffered != contentLength)
        transport().reporting.load()->debug(
            "CloudUtils: Body sizes mismatch. Content-length: {}, body size in buffer: {}", contentLength, buffered);
    if (parameters.replyBuffer == nullptr || parameters.replyLength < contentLength || buffered < contentLength)
    {
        logExchangeFailure(parameters, TransportBodyTooLarge, nullptr);
        return TransportBodyTooLarge;
    }
    if (contentLength > 0)
        std::memcpy(parameters.replyBuffer, response.data() + headerEnd + 4, contentLength);
    parameters.replyLength = static_cast<std::uint32_t>(contentLength);
    return TransportOk;
}

}  // namespace cloudutils
