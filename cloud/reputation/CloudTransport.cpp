/*
 * Carries a reputation request as an HTTP POST through the runtime's transport. sendCloudRequest
 * packs its raw arguments into request parameters, exchangeOverHttp settles port, timeout and
 * route, and postOnce does the network work. They share one process-wide state, which has to be
 * filled by setTransportState, and by prepareTransportTls for TLS, before lookups start, and which
 * resetTransportState clears. Transport results are folded into a few exchange codes, logged once
 * per exchange, and reach the hook's caller as plain success or failure.
 */
#include "cloud/reputation/CloudTransport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "cloud/reputation/VexornSettings.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/http/ReplyLimits.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "corelib/runtime/HttpTransport.h"
#include "corelib/runtime/TlsChainVerifier.h"

namespace cloudutils
{

namespace
{

constexpr int kHookFailure = 5000;
constexpr std::uint16_t kFallbackPort = 3128;
constexpr std::int64_t kTransportTicksPerSecond = 10'000'000;

// Shared by exchanges on any thread. The pointers and the level are atomics so that an exchange
// can read them without a lock; the string cannot be, so it has a mutex. Sink and configuration
// are borrowed, not owned.
struct TransportState
{
    // Outside the time the reputation client has set its sink, what the hooks would log goes nowhere.
    std::atomic<IReporting*> reporting{&DummyIReporting::instance()};
    std::atomic<const utils::ConfigurationManager*> configuration{nullptr};
    std::mutex trustMutex;
    std::string extraTrust;
    // The configured OpenSSL security level of the exchanges over TLS; -1 for OpenSSL's default.
    std::atomic<int> securityLevel{-1};
};

TransportState& transport()
{
    // Built on first use, which C++ makes thread-safe, so there is no dependence on the order in
    // which globals are initialised.
    static TransportState instance;
    return instance;
}

// Returns a copy made under the lock, so an exchange keeps one consistent value even if the
// setting is replaced while it runs.
std::string currentExtraTrust()
{
    std::lock_guard lock(transport().trustMutex);
    return transport().extraTrust;
}

// What one reply may hold: the configured limits, and never a body larger than the caller's buffer.
http::ReplyLimits exchangeReplyLimits(const http::HttpRequestParameters& parameters)
{
    http::ReplyLimits limits;
    if (const utils::ConfigurationManager* configuration = transport().configuration.load())
        limits = http::readReplyLimits(*configuration, "RepunetConnection.ReplyHeadMaxSize",
                                       "RepunetConnection.ReplyBodyMaxSize", limits);
    // A missing buffer counts as no room. With a configured body limit of 1,000,000 bytes and a
    // buffer of 4096, the bound becomes 4096.
    const std::size_t room = parameters.replyBuffer != nullptr ? parameters.replyLength : 0;
    limits.bodyBytes = std::min(limits.bodyBytes, room);
    return limits;
}

void logExchangeFailure(const http::HttpRequestParameters& parameters, int code, int transportCode)
{
    IReporting& reporting = *transport().reporting.load();
    // Checked first so that the message is not formatted when the sink would drop it.
    if (!reporting.passes(Error))
        return;
    reporting.report(Error, fmt::format("Error while receiving Repunet data. Direct host: \"{}\", Direct port: {}, "
                                        "Proxy host: \"{}\", Proxy port: {}. Error code: {}. Transport status: {}",
                                        parameters.host, parameters.port, parameters.proxy.address,
                                        parameters.proxy.port, code, transportCode));
}

// The exchange's code for what the runtime's transport answered; `status` is the reply's HTTP status when a
// head was read.
int exchangeCodeOf(int transportCode, int status)
{
    // Several transport codes share one exchange code, so the caller who needs the exact cause,
    // such as an unreachable proxy, must look at the transport code instead.
    switch (transportCode)
    {
    case corelib::kTransportOutOfMemory:
    case corelib::kTransportInvalidArgument:
    case corelib::kTransportResolveFailed:
    case corelib::kTransportConnectFailed:
    case corelib::kTransportProxyResolveFailed:
    case corelib::kTransportProxyConnectFailed:
    case corelib::kTransportProxyAuthentication:
    case corelib::kTransportTlsRequired:
        return TransportConnectFailed;
    case corelib::kTransportSendFailed:
        return TransportWriteFailed;
    case corelib::kTransportReceiveFailed:
        return TransportReadFailed;
    case corelib::kTransportTruncated:
        return TransportBodyTooLarge;
    case corelib::kTransportMalformedReply:
        // A head that was read and accepted: what was refused is the body announced past the bound.
        return status == 200 ? TransportBodyTooLarge : TransportBadReply;
    default:
        return TransportBadStatus;
    }
}

// Keeps the transport's own code beside the folded one, because exchangeOverHttp decides on the
// direct retry from it and the log prints it.
struct ExchangeResult
{
    int code = TransportOk;
    int transportCode = 0;
};

// One POST, the reply body read into the caller's buffer and never past it.
ExchangeResult postOnce(http::HttpRequestParameters& parameters, bool viaProxy, int timeoutSeconds)
{
    // The string and the verifier are locals of the whole exchange because the target below may
    // hold a pointer to the verifier; they must outlive the request.
    const std::string extraTrust = currentExtraTrust();
    const corelib::TlsChainVerifier verifier(extraTrust, true);
    const http::ReplyLimits limits = exchangeReplyLimits(parameters);

    corelib::TransportTarget target;
    target.host = parameters.host;
    target.port = parameters.port;
    target.path = parameters.path.empty() ? "/" : parameters.path;
    target.https = vexornIsSslEnabled();
    // Plain http only while the service is configured without TLS.
    target.allowPlainHttp = !target.https;
    target.verifier = extraTrust.empty() ? nullptr : &verifier;
    target.securityLevel = transport().securityLevel.load();
    target.maxHeadBytes = limits.headBytes;
    // A bound of 0 would mean none: an empty buffer still takes only an empty body.
    target.maxBodyBytes = std::max<std::uint64_t>(limits.bodyBytes, 1);
    corelib::TransportCredentials credentials;
    // For a direct exchange the proxy fields and credentials stay unset, so a retry past the proxy
    // does not hand the proxy's password to the transport.
    if (viaProxy)
    {
        target.proxyHost = parameters.proxy.address;
        target.proxyPort = parameters.proxy.port;
        credentials.proxyUser = parameters.proxy.user;
        credentials.proxyPassword = parameters.proxy.password;
    }
    corelib::TransportBody body;
    if (parameters.body != nullptr)
        body.bytes.assign(reinterpret_cast<const char*>(parameters.body), parameters.bodySize);

    corelib::TransportRequestHandle* handle = nullptr;
    corelib::TransportReplyInfo info;
    const int opened = corelib::transportOpenRequest(corelib::kTransportPost, target, credentials, body, &handle, "",
                                                     timeoutSeconds, &info);
    if (opened != 0)
        return {exchangeCodeOf(opened, info.status), opened};

    // Held apart until the body is complete: a failed exchange leaves the caller's buffer as it was.
    std::string text;
    char chunk[4096];
    int read = 0;
    while (true)
    {
        std::size_t got = 0;
        read = corelib::transportReadResponse(handle, chunk, sizeof(chunk), &got);
        if (read != 0)
            break;
        // The text never exceeds the bound, so the subtraction cannot wrap. With a bound of 5000
        // and 4096 bytes held, a chunk of 1000 is more than the 904 left and is refused. This
        // check also enforces a bound of 0, which the target had to state as 1.
        if (got > limits.bodyBytes - text.size())
        {
            read = corelib::kTransportMalformedReply;
            break;
        }
        text.append(chunk, got);
    }
    // Closed before the result is looked at, so the handle is released on success and on failure
    // alike.
    corelib::transportCloseRequest(handle);
    // End of data is the one good way out of the loop. Passing 200 makes a malformed-reply code
    // here, including the one set above, come out as a body that is too large.
    if (read != corelib::kTransportEndOfData)
        return {exchangeCodeOf(read, 200), read};
    // A null buffer has a bound of 0, so the text is empty then and no copy is tried.
    if (!text.empty())
        std::memcpy(parameters.replyBuffer, text.data(), text.size());
    // The field goes in as the buffer's capacity and comes out as the body's length. It changes on
    // success alone, so a second attempt still sees the full capacity.
    parameters.replyLength = static_cast<std::uint32_t>(text.size());
    return {};
}

}  // namespace

void setTransportState(IReporting& reporting, const utils::ConfigurationManager* configuration)
{
    transport().reporting = &reporting;
    transport().configuration = configuration;
}

// The sink goes back to the dummy rather than to null, since the logging code dereferences it
// without a check.
void resetTransportState()
{
    transport().reporting = &DummyIReporting::instance();
    transport().configuration = nullptr;
    transport().securityLevel = -1;
    std::lock_guard lock(transport().trustMutex);
    transport().extraTrust.clear();
}

void prepareTransportTls(IReporting& reporting, const utils::ConfigurationManager* configuration,
                         const std::string& extraTrust)
{
    // The context made below is temporary: it exists to run the check and is freed at once. The
    // exchanges get the level through the shared state.
    const std::optional<int> level = cert::getOpenSslSecurityLevel(configuration);
    // The settings' own check of the level, with its warning and notification for level 0, runs once here.
    if (std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context{SSL_CTX_new(TLS_client_method()), &SSL_CTX_free})
        cert::applyOpenSslSecurityLevel(context.get(), level, reporting);
    transport().securityLevel = level ? *level & cert::kSecurityLevelMask : -1;
    std::lock_guard lock(transport().trustMutex);
    transport().extraTrust = extraTrust;
}

int sendCloudRequest(const std::string& host, std::uint16_t port, const std::uint8_t* request, std::size_t requestSize,
                     std::uint8_t* reply, std::size_t replyCapacity, std::size_t* replyLength,
                     std::uint32_t deadlineSeconds)
{
    // Exceptions derived from std::exception, from reading settings or from the exchange, are
    // logged and become the failure code, so the protocol layer sees a return value.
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
        // The field has 32 bits, so the capacity is capped before the cast; a capacity of 5 GiB
        // would otherwise wrap to 1 GiB.
        parameters.replyLength = static_cast<std::uint32_t>(std::min<std::size_t>(replyCapacity, 0xFFFFFFFFu));

        const int code =
            exchangeOverHttp(parameters, static_cast<std::int64_t>(deadlineSeconds) * kTransportTicksPerSecond);
        // The caller's length is written on success only and keeps its old value after a failure.
        if (code == TransportOk && replyLength)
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
    // Written back into the parameters, so a failure is logged with the port that was really used.
    if (parameters.port == 0)
        parameters.port = kFallbackPort;
    // Ticks become whole seconds: 300,000,000 gives 30, and 5,000,000, half a second, is raised to
    // 1 rather than becoming 0. Clamping comes before the cast, so the value fits an int.
    const int timeoutSeconds = static_cast<int>(std::clamp<std::int64_t>(deadline / kTransportTicksPerSecond, 1, 3600));

    // A proxy that is enabled but has no address is treated as no proxy.
    const bool viaProxy = parameters.proxy.enabled && !parameters.proxy.address.empty();
    ExchangeResult result = postOnce(parameters, viaProxy, timeoutSeconds);
    // Only a proxy that cannot be reached sends us past it; a refused exchange stays refused.
    if (viaProxy && parameters.proxy.useDirectConnectionIfServerNotAvailable &&
        (result.transportCode == corelib::kTransportProxyResolveFailed ||
         result.transportCode == corelib::kTransportProxyConnectFailed))
        result = postOnce(parameters, false, timeoutSeconds);
    // Checked after the possible retry, so a proxy failure mended by the direct attempt is not
    // logged, and otherwise the last attempt is the one reported.
    if (result.code != TransportOk)
        logExchangeFailure(parameters, result.code, result.transportCode);
    return result.code;
}

}  // namespace cloudutils
