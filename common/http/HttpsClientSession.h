#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/system/error_code.hpp>

#include "common/http/HttpMessage.h"
#include "common/http/HttpMethod.h"
#include "common/http/ProxySettings.h"
#include "common/http/ReplyLimits.h"
#include "common/utils/Ticks.h"

class IReporting;
struct ssl_ctx_st;

namespace http
{

// One TLS connection to one host and port for single request and reply exchanges, optionally tunnelled
// through an HTTP proxy. Every operation is synchronous: it drives the object's own I/O context on the
// calling thread until the step has ended or its deadline has closed the socket. One thread at a time.
//
// Usual order: construct, adjust the TLS context (nativeContext), setProxyConfiguration, connect or
// establishConnection, sendRequest or writeRequest, getReply or readReply, close.
class HttpsClientSession
{
public:
    enum ContentType : int
    {
        NoContentType = 0,
        JsonContent = 1,
    };

    // Peers are verified against the machine's trusted roots. Throws boost::system::system_error
    // ("context") when the TLS context cannot be created.
    HttpsClientSession(IReporting& reporting, std::string host, std::uint16_t port);
    // The same, trusting also the certificates of `certificatePath`: a directory of certificate files
    // or one file of PEM certificates.
    HttpsClientSession(IReporting& reporting, std::string host, std::uint16_t port, std::string certificatePath);
    ~HttpsClientSession();
    HttpsClientSession(const HttpsClientSession&) = delete;
    HttpsClientSession& operator=(const HttpsClientSession&) = delete;

    // The OpenSSL context of this object, for the caller's security level and weak-signature warning.
    ssl_ctx_st* nativeContext();

    // Applies an enabled proxy record; a disabled one changes nothing. Throws boost::system::system_error
    // (EmptyProxyAddress, "setProxyConfiguration") when the record lacks an address or a port.
    void setProxyConfiguration(const ProxySettings& proxy);

    // TCP connection (to the proxy when one is set), CONNECT tunnel through the proxy, TLS handshake.
    // Never throws for network failures; `error` holds the first failure or success.
    void establishConnection(boost::system::error_code& error);
    // The same, throwing boost::system::system_error ("connect") for any failure but a TLS stream
    // that ended without its closing alert.
    void connect();

    // Builds "method target HTTP/1.1" with Host, Connection: close, Content-Length (when a body is
    // given) and Content-Type (when contentType says JSON), and writes it with the body. The body is
    // consumed. Never throws.
    void sendRequest(Method method, std::string_view target, boost::system::error_code& error,
                     std::optional<std::string>& body);
    void sendRequest(Method method, std::string_view target, boost::system::error_code& error);
    // The throwing form ("sendRequest"); a TLS stream truncation counts as success.
    void sendRequest(Method method, std::string_view target, std::optional<std::string>& body);

    // Writes a prepared request text unchanged.
    void writeRequest(std::string_view text, boost::system::error_code& error);

    // Reads one response into the reply: success when it is complete, bad_message when the parser
    // refused it, ReplyHeadTooLarge or ReplyBodyTooLarge (http::HttpConnectionErr) past the reply limits,
    // else the transport's error.
    void readReply(boost::system::error_code& error);
    // readReply, throwing boost::system::system_error ("getReply") for any error but a TLS stream that
    // ended without its closing alert.
    BufferedMessage<Response>& getReply();
    // readReply with the error handed back.
    BufferedMessage<Response>& getReply(boost::system::error_code& error);

    BufferedMessage<Response>& reply() noexcept { return m_reply; }
    const std::string& host() const noexcept;
    std::uint16_t port() const noexcept;

    // Ends the TLS session (bounded to half a second) and closes the socket; reports nothing.
    void close();

    // Limit of each step; 120 s unless changed (tests shorten it).
    void setStepDeadline(utils::Ticks deadline);
    // Bounds the replies read from now on, a proxy's included; ReplyLimits' defaults until then.
    void setReplyLimits(const ReplyLimits& limits);

    int contentType = NoContentType;

    static constexpr std::int64_t kDefaultStepDeadline = 1'200'000'000;  // 120 s in ticks
    static constexpr std::int64_t kCloseDeadline = 5'000'000;            // 0.5 s
    static constexpr std::size_t kWriteChunk = 65'536;

private:
    struct Impl;

    BufferedMessage<Response> m_reply;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace http
