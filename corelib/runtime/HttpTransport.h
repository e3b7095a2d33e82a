#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace corelib
{

class TlsChainVerifier;

// The runtime's small blocking HTTP/1.1 client over its sockets and TLS connections, directly or through an
// HTTP proxy (a CONNECT tunnel for https), with Basic, Digest and NTLM authentication of server and proxy.
// Every operation answers 0 or one of these codes.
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
// A read that does not wait found no byte yet.
inline constexpr int kTransportNoData = 20021;
inline constexpr int kTransportBadLocation = 20022;
inline constexpr int kTransportMethodNotAllowed = 20023;
// The server asked for the request once more (X-Bypass-Cache) ten times in a row.
inline constexpr int kTransportBypassLoop = 20024;
inline constexpr int kTransportTooLong = 20025;
// TLS could not be set up or the peer was refused; also a plain http target the caller did not allow, and a
// redirect from https to http, which is never followed.
inline constexpr int kTransportTlsRequired = 20027;
inline constexpr int kTransportBadGateway = 20032;
inline constexpr int kTransportUnavailable = 20033;
inline constexpr int kTransportNotModified = 20034;
inline constexpr int kTransportNetworkAuthentication = 20035;
// The caller's redirect check refused the server a redirect named.
inline constexpr int kTransportRedirectRefused = 20036;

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
    // Asked before a redirect is followed, with the next server and path; false ends the open with 20036 and
    // the server is not contacted. Empty: every redirect is followed.
    std::function<bool(bool https, const std::string& host, std::uint32_t port, const std::string& path)>
        redirectAllowed;
};

// The server's user and password answer only the server the request was opened for (its scheme, host and port),
// and only over TLS when the scheme would show them (Basic, Digest): a plain http server asking for those gets
// its refusal back as 20015. A redirect elsewhere also drops an Authorization line of the extra headers. The
// proxy's pair answers the proxy wherever the request goes.
struct TransportCredentials
{
    std::string user;
    std::string password;
    std::string proxyUser;
    std::string proxyPassword;
};

struct TransportBody
{
    // A POST without bytes streams its body after the open (transportWriteBody): this many bytes, or -1 for a
    // chunked body of unknown length. With bytes it is 0 or their size.
    std::int64_t contentLength = 0;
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
// transportReadResponse. A streamed POST first settles redirects and authentication on an empty POST, then
// sends its own head and returns the handle for transportWriteBody.
int transportOpenRequest(int method, const TransportTarget& target, const TransportCredentials& credentials,
                         const TransportBody& body, TransportRequestHandle** handle, const std::string& extraHeaders,
                         int timeoutSeconds, TransportReplyInfo* info);
// The next piece of a streamed body: at most the announced length in all (20025 past it); for a chunked body
// each non-empty piece is one chunk and an empty one ends the body. A refusal or failure ends the handle.
int transportWriteBody(TransportRequestHandle* handle, const void* data, std::size_t length);
// Body bytes: 0 with the count, 20020 once the body is complete, or a failure code. After a streamed body it
// first reads the reply's head, filling the information. Without blocking it answers 20021 when no byte is
// there yet and may be called again; a TLS record begun is still waited for.
int transportReadResponse(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received);
int transportReadResponse(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received,
                          bool blocking, TransportReplyInfo* info);
int transportCloseRequest(TransportRequestHandle* handle);

}  // namespace corelib
