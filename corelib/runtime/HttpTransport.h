#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corelib
{

class TlsChainVerifier;

// The runtime's small blocking HTTP/1.1 client over its sockets and TLS connections, directly or through an
// HTTP proxy (a CONNECT tunnel for https), with Basic authentication of server and proxy. Every operation
// answers 0 or one of these codes.
inline constexpr int kTransportOutOfMemory = 20000;
inline constexpr int kTransportResolveFailed = 20002;
inline constexpr int kTransportConnectFailed = 20003;
inline constexpr int kTransportProxyAuthentication = 20004;
inline constexpr int kTransportInvalidArgument = 20005;
inline constexpr int kTransportSendFailed = 20006;
inline constexpr int kTransportMalformedReply = 20007;
inline constexpr int kTransportProxyResolveFailed = 20008;
inline constexpr int kTransportProxyConnectFailed = 20009;
inline constexpr int kTransportReceiveFailed = 20010;
inline constexpr int kTransportUnexpectedStatus = 20011;
inline constexpr int kTransportRedirect = 20012;
inline constexpr int kTransportUseProxy = 20013;
inline constexpr int kTransportClientError = 20014;
inline constexpr int kTransportAuthentication = 20015;
inline constexpr int kTransportForbidden = 20016;
inline constexpr int kTransportServerError = 20017;
inline constexpr int kTransportTruncated = 20019;
inline constexpr int kTransportEndOfData = 20020;
inline constexpr int kTransportBadLocation = 20022;
inline constexpr int kTransportMethodNotAllowed = 20023;
inline constexpr int kTransportTooLong = 20025;
// TLS could not be set up or the peer was refused; also a plain http target the caller did not allow.
inline constexpr int kTransportTlsRequired = 20027;
inline constexpr int kTransportBadGateway = 20032;
inline constexpr int kTransportUnavailable = 20033;
inline constexpr int kTransportNotModified = 20034;
inline constexpr int kTransportNetworkAuthentication = 20035;

// Redirects one open follows, and the longest reply line (with its CR LF) it reads.
inline constexpr int kTransportMaxRedirects = 10;
inline constexpr std::size_t kTransportMaxLine = 8192;

inline constexpr int kTransportGet = 0;
inline constexpr int kTransportPost = 1;
// The head of what a GET would answer; the reply has no body to read.
inline constexpr int kTransportHead = 2;

struct TransportTarget
{
    std::string host;
    std::uint32_t port = 443;
    std::string path = "/";
    std::string proxyHost;  // empty: direct
    std::uint32_t proxyPort = 0;
    bool https = true;
    // Plain http is used only when the caller asks for it: neither the target nor a redirect reaches it
    // otherwise.
    bool allowPlainHttp = false;
    // Judges the server's chain and name; null: the system roots.
    const TlsChainVerifier* verifier = nullptr;
    // Bounds of what a reply may make the caller hold: its head, and its body (0: no bound). A body
    // announced or found larger fails the request (20007).
    std::size_t maxHeadBytes = 65536;
    std::uint64_t maxBodyBytes = 0;
    // OpenSSL's security level of TLS connections (0 to 5); -1 keeps OpenSSL's default.
    int securityLevel = -1;
};

struct TransportCredentials
{
    std::string user;
    std::string password;
    std::string proxyUser;
    std::string proxyPassword;
};

struct TransportBody
{
    std::string bytes;
    std::string query;  // GET only
    std::string contentType;
};

struct TransportReplyInfo
{
    int retryAfter = 0;  // with 20033
    int status = 0;
    std::string etag;
    std::string lastModified;
    std::string contentType;
    // As the server sent it; the body is handed on undecoded.
    std::string contentEncoding;
    // The announced body length (-1: none), and the Content-Range value of a partial reply.
    std::int64_t contentLength = -1;
    std::string contentRange;
};

struct TransportRequestHandle;

// HTTP status to code: 200 and 203-206 give 0.
int transportStatusCode(int status);

// Sends the request, follows redirects and answers challenges; on 0 the reply body is read with
// transportReadResponse.
int transportOpenRequest(int method, const TransportTarget& target, const TransportCredentials& credentials,
                         const TransportBody& body, TransportRequestHandle** handle, const std::string& extraHeaders,
                         int timeoutSeconds, TransportReplyInfo* info);
// Body bytes: 0 with the count, 20020 once the body is complete, or a failure code.
int transportReadResponse(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received);
int transportCloseRequest(TransportRequestHandle* handle);

}  // namespace corelib
