#include "corelib/runtime/HttpTransport.h"

#include "corelib/runtime/Base64Codec.h"
#include "corelib/runtime/HttpDigestAuth.h"
#include "corelib/runtime/NtlmAuth.h"
#include "corelib/runtime/SocketSet.h"
#include "corelib/runtime/Sockets.h"
#include "corelib/runtime/SslConnection.h"
#include "corelib/runtime/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace corelib
{

// A named namespace rather than an anonymous one: the request handle, declared in the header, holds
// these types, and a type with external linkage must not hold internal ones.
namespace http_transport
{

// A reply head of more lines than this is refused: what a peer sends is bounded.
constexpr std::size_t kMaxHeadLines = 256;
constexpr std::size_t kReadChunk = 4096;
// Outgoing bytes are gathered into blocks of this size, so that a head and small bodies leave in one send.
constexpr std::size_t kSendBlock = 4096;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string valueAfter(const std::string& line, std::size_t prefixLength)
{
    std::size_t start = prefixLength;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    std::size_t end = line.size();
    while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n'))
        --end;
    return line.substr(start, end - start);
}

std::string basicValue(const std::string& user, const std::string& password)
{
    const std::string pair = user + ":" + password;
    std::size_t needed = 0;
    base64Encode(pair.data(), pair.size(), nullptr, 0, &needed);
    std::string encoded(needed, '\0');
    std::size_t written = 0;
    if (!base64Encode(pair.data(), pair.size(), encoded.data(), encoded.size(), &written))
        return std::string();
    encoded.resize(std::strlen(encoded.c_str()));
    return "Basic " + encoded;
}

// One connection: a socket, TLS over it once set up, and the bytes received but not yet consumed.
class Link
{
public:
    ~Link() { close(); }

    int open(const std::string& host, std::uint32_t port, int milliseconds)
    {
        close();
        m_milliseconds = milliseconds;
        char16_t wide[256];
        ansiToWide(host.c_str(), wide, 256);
        SocketAddress* addresses = sockResolve(wide, static_cast<int>(port), kResolveStream);
        if (addresses == nullptr)
            return kTransportResolveFailed;
        for (SocketAddress* address = addresses; address != nullptr && m_socket < 0; address = address->next)
        {
            const int socket = sockOpen(address);
            if (socket < 0)
                continue;
            if (sockConnectTimed(socket, address, milliseconds) == 0)
                m_socket = socket;
            else
                sockClose(socket);
        }
        sockAddressListFree(addresses);
        if (m_socket < 0)
            return kTransportConnectFailed;
        sockSetIntOption(m_socket, kSockNoDelay, 1);
        return 0;
    }

    int startTls(const std::string& host, const TlsChainVerifier* verifier, int securityLevel)
    {
        char16_t wide[256];
        ansiToWide(host.c_str(), wide, 256);
        // Sessions are kept only for peers judged by the system roots at OpenSSL's default level: one verified
        // against other roots, or under another level, would otherwise be resumed unchecked by a connection
        // that asks for the defaults.
        const bool defaults = verifier == nullptr && securityLevel < 0;
        const std::uint32_t flags = kSslAllowTls12 | kSslAllowTls13 | (defaults ? kSslExternalSessionCache : 0);
        if (sslCreateConnection(&m_tls, nullptr, flags, wide, nullptr, 0, sslDefaultVerify,
                                const_cast<TlsChainVerifier*>(verifier)) != 0 ||
            (securityLevel >= 0 && sslSetSecurityLevel(m_tls, securityLevel) != 0) || m_position < m_buffered.size() ||
            sslHandshakeOverSocket(m_tls, m_socket, m_milliseconds) != 0)
        {
            close();
            return kTransportTlsRequired;
        }
        return 0;
    }

    bool isOpen() const { return m_socket >= 0; }

    void close()
    {
        if (m_tls != nullptr)
            sslFreeConnection(m_tls);
        m_tls = nullptr;
        if (m_socket >= 0)
            sockClose(m_socket);
        m_socket = -1;
        m_buffered.clear();
        m_position = 0;
        m_out.clear();
    }

    int send(const std::string& bytes)
    {
        if (m_socket < 0)
            return kTransportSendFailed;
        const bool sent = m_tls != nullptr
                              ? sslSendOverSocket(m_tls, m_socket, bytes.data(), bytes.size(), m_milliseconds) == 0
                              : sockSendTimed(m_socket, bytes.data(), bytes.size(), 0, m_milliseconds) ==
                                    static_cast<int>(bytes.size());
        if (!sent)
            close();
        return sent ? 0 : kTransportSendFailed;
    }

    // Fills the buffer when it is used up: 0, 20020 when the peer closed, 20010 on failure or time-out.
    int fill()
    {
        if (m_position < m_buffered.size())
            return 0;
        if (m_socket < 0)
            return kTransportReceiveFailed;
        m_buffered.resize(kReadChunk);
        m_position = 0;
        const int got = m_tls != nullptr
                            ? sslReceiveOverSocket(m_tls, m_socket, m_buffered.data(), kReadChunk, m_milliseconds)
                            : sockReceiveTimed(m_socket, m_buffered.data(), kReadChunk, 0, m_milliseconds);
        if (got <= 0)
        {
            close();
            return got == 0 ? kTransportEndOfData : kTransportReceiveFailed;
        }
        m_buffered.resize(static_cast<std::size_t>(got));
        return 0;
    }

    // Whether bytes can be taken without waiting: buffered here or by TLS, or waiting on the socket (a peer that
    // closed counts: its end is read at once).
    bool readable()
    {
        if (m_position < m_buffered.size())
            return true;
        if (m_socket < 0)
            return false;
        if (m_tls != nullptr && sslReadablePending(m_tls) > 0)
            return true;
        SocketSet sets;
        sets.add(SocketSet::kRead, m_socket);
        // The process's wake-up connection may end the wait too: only this socket counts.
        return sets.wait(0, nullptr) > 0 && sets.contains(SocketSet::kRead, m_socket);
    }

    // A line with its LF; 20007 past the line limit, 20010 when the connection ends inside it.
    int readLine(std::string& line)
    {
        line.clear();
        return readLineInto(line, true);
    }

    // Continues the line begun in `line`. Without blocking, 20021 when no byte is there yet: the part read so far
    // stays in `line` for the next call.
    int readLineInto(std::string& line, bool blocking)
    {
        while (true)
        {
            if (!blocking && !readable())
                return kTransportNoData;
            const int filled = fill();
            if (filled != 0)
                return kTransportReceiveFailed;
            const char* start = m_buffered.data() + m_position;
            const std::size_t available = m_buffered.size() - m_position;
            const void* end = std::memchr(start, '\n', available);
            const std::size_t take = end != nullptr ? static_cast<const char*>(end) - start + 1 : available;
            if (line.size() + take > kTransportMaxLine)
            {
                close();
                return kTransportMalformedReply;
            }
            line.append(start, take);
            m_position += take;
            if (end != nullptr)
                return 0;
        }
    }

    // Buffers outgoing bytes, sending each full block; 0 or 20006 (the link is closed then).
    int write(const char* data, std::size_t length)
    {
        if (m_socket < 0)
            return kTransportSendFailed;
        while (length > 0)
        {
            const std::size_t take = std::min(length, kSendBlock - m_out.size());
            m_out.append(data, take);
            data += take;
            length -= take;
            if (m_out.size() == kSendBlock && flush() != 0)
                return kTransportSendFailed;
        }
        return 0;
    }

    int flush()
    {
        if (m_out.empty())
            return m_socket < 0 ? kTransportSendFailed : 0;
        std::string block;
        block.swap(m_out);
        return send(block);
    }

    // Up to size bytes of what is buffered or arrives next: 0 with the count, or 20020 / 20010.
    int read(void* buffer, std::size_t size, std::size_t* received)
    {
        const int filled = fill();
        if (filled != 0)
            return filled;
        const std::size_t take = std::min(size, m_buffered.size() - m_position);
        std::memcpy(buffer, m_buffered.data() + m_position, take);
        m_position += take;
        *received = take;
        return 0;
    }

private:
    int m_socket = -1;
    SslConnection* m_tls = nullptr;
    int m_milliseconds = 30000;
    std::string m_buffered;
    std::size_t m_position = 0;
    std::string m_out;
};

struct Reply
{
    int status = 0;
    int major = 0;
    int minor = 0;
    bool chunked = false;
    bool close = false;
    std::int64_t contentLength = -1;
    std::vector<std::string> proxyChallenges;
    std::vector<std::string> serverChallenges;
    std::string location;
    std::string etag;
    std::string lastModified;
    std::string contentType;
    std::string contentEncoding;
    std::string contentRange;
    int retryAfter = 0;
    // The server asks for the request once more: what it answered is not the resource's current state.
    bool bypassCache = false;
    bool keepAliveSaid = false;  // the peer promised to keep the connection, not just left it unsaid
};

int parseStatusLine(const std::string& line, Reply& reply)
{
    int major = 0;
    int minor = 0;
    int status = 0;
    if (std::sscanf(line.c_str(), "HTTP/%d.%d %d", &major, &minor, &status) != 3 || status < 100 || status > 999)
        return kTransportMalformedReply;
    reply = Reply();
    reply.major = major;
    reply.minor = minor;
    reply.status = status;
    // An HTTP/1.0 peer closes after the body whatever it announces.
    reply.close = major < 1 || (major == 1 && minor == 0);
    return 0;
}

void parseField(const std::string& line, Reply& reply)
{
    if (startsWithNoCase(line, "Content-Length:"))
    {
        const std::string value = valueAfter(line, 15);
        char* end = nullptr;
        const long long length = std::strtoll(value.c_str(), &end, 10);
        reply.contentLength = end != value.c_str() && length >= 0 ? length : -1;
    }
    else if (startsWithNoCase(line, "Connection:") || startsWithNoCase(line, "Proxy-Connection:"))
    {
        const std::string value = valueAfter(line, line.find(':') + 1);
        reply.close = reply.close || startsWithNoCase(value, "close");
        reply.keepAliveSaid = reply.keepAliveSaid || startsWithNoCase(value, "keep-alive");
    }
    else if (startsWithNoCase(line, "Transfer-Encoding:"))
        reply.chunked = startsWithNoCase(valueAfter(line, 18), "chunked");
    else if (startsWithNoCase(line, "Location:"))
        reply.location = valueAfter(line, 9);
    else if (startsWithNoCase(line, "ETag:"))
        reply.etag = valueAfter(line, 5);
    else if (startsWithNoCase(line, "Content-Encoding:"))
        reply.contentEncoding = valueAfter(line, 17);
    else if (startsWithNoCase(line, "Content-Range:"))
        reply.contentRange = valueAfter(line, 14);
    else if (startsWithNoCase(line, "Content-Type:"))
        reply.contentType = valueAfter(line, 13);
    else if (startsWithNoCase(line, "Proxy-Authenticate:"))
        reply.proxyChallenges.push_back(valueAfter(line, 19));
    else if (startsWithNoCase(line, "WWW-Authenticate:"))
        reply.serverChallenges.push_back(valueAfter(line, 17));
    else if (startsWithNoCase(line, "Retry-After:"))
        reply.retryAfter = std::atoi(valueAfter(line, 12).c_str());
    else if (startsWithNoCase(line, "Last-Modified:"))
        reply.lastModified = valueAfter(line, 14);
    else if (startsWithNoCase(line, "X-Bypass-Cache"))
        reply.bypassCache = true;
}

// Reads a reply head of at most maxBytes line by line, skipping interim 100 heads; without blocking it stops
// where the bytes end and goes on from there on the next call.
struct HeadReader
{
    Reply reply;
    bool statusDue = true;
    std::size_t lines = 0;
    std::size_t bytes = 0;
    std::string line;

    // 0 with the head complete, 20021 (not blocking) when more bytes are due, or the failure.
    int run(Link& link, bool blocking, std::size_t maxBytes)
    {
        while (true)
        {
            const int read = link.readLineInto(line, blocking);
            if (read == kTransportNoData)
                return read;
            if (read != 0)
                return read == kTransportMalformedReply ? read : kTransportTruncated;
            std::string complete;
            complete.swap(line);
            bytes += complete.size();
            if (statusDue)
            {
                const int parsed = parseStatusLine(complete, reply);
                if (parsed != 0)
                {
                    link.close();
                    return parsed;
                }
                statusDue = false;
                lines = 0;
                continue;
            }
            if (++lines > kMaxHeadLines || bytes > maxBytes)
            {
                link.close();
                return kTransportMalformedReply;
            }
            if (complete == "\r\n")
            {
                if (reply.status != 100)
                    return 0;
                statusDue = true;
                bytes = 0;
                continue;
            }
            parseField(complete, reply);
        }
    }
};

int readHead(Link& link, Reply& reply, std::size_t maxBytes)
{
    HeadReader reader;
    const int code = reader.run(link, true, maxBytes);
    reply = std::move(reader.reply);
    return code;
}

// A body the connection must be cleared of before it carries the next request, read and dropped. The link is
// closed instead when the body has no announced end or is larger than is worth reading, and after a reply
// that ends the connection. The reply to a HEAD request has no body, whatever length it announces.
constexpr std::int64_t kMaxDrainBytes = 1 << 20;

void drainBody(Link& link, const Reply& reply, bool toHead = false)
{
    if (!link.isOpen())
        return;
    bool kept = !reply.close;
    const bool noBody =
        toHead || (reply.status >= 100 && reply.status < 200) || reply.status == 204 || reply.status == 304;
    char scrap[1024];
    const auto drop = [&](std::int64_t count) {
        while (count > 0)
        {
            std::size_t got = 0;
            if (link.read(scrap, static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof(scrap))), &got) != 0)
                return false;
            count -= static_cast<std::int64_t>(got);
        }
        return true;
    };
    const auto dropChunks = [&] {
        std::int64_t total = 0;
        std::string line;
        while (true)
        {
            if (link.readLine(line) != 0)
                return false;
            char* end = nullptr;
            const unsigned long long size = std::strtoull(line.c_str(), &end, 16);
            if (end == line.c_str() || size > static_cast<unsigned long long>(kMaxDrainBytes - total))
                return false;
            total += static_cast<std::int64_t>(size);
            if (size > 0)
            {
                if (!drop(static_cast<std::int64_t>(size) + 2))
                    return false;
                continue;
            }
            // Trailer lines up to the empty one.
            for (std::size_t lines = 0; line != "\r\n"; ++lines)
                if (lines == kMaxHeadLines || link.readLine(line) != 0)
                    return false;
            return true;
        }
    };
    if (kept && !noBody)
    {
        if (reply.chunked)
            kept = dropChunks();
        else
            kept = reply.contentLength >= 0 && reply.contentLength <= kMaxDrainBytes && drop(reply.contentLength);
    }
    if (!kept)
        link.close();
}

// What one party, the server or the proxy, has been answered with during one open.
struct PartyAuth
{
    std::string value;         // for the next request: its Authorization or Proxy-Authorization value
    bool reusable = false;     // Basic: the same value serves every request of the open
    bool answered = false;     // a final answer went out; a second refusal ends the open
    bool ntlmPending = false;  // the negotiate message went out: the challenge comes on this connection
    bool bound = false;        // the value answers a challenge of the connection it came on
    bool staleRetried = false;
    bool usedNtlm = false;  // a handshake went out: a later request of the open needs one of its own
    // The Digest challenge answered, so that a later request of the open answers it with the next count.
    bool hasDigest = false;
    DigestChallenge digest;
    unsigned nonceCount = 0;

    // After a send: one-off values are spent.
    void sent()
    {
        bound = false;
        if (!reusable)
            value.clear();
    }
};

bool isSha256Digest(const DigestChallenge& challenge)
{
    return startsWithNoCase(challenge.algorithm, "SHA-256");
}

// Answers the party's challenges for the method and request target: 0 with the state's value set, or the
// party's refusal code. The strongest scheme offered wins: NTLM, then Digest (SHA-256 before MD5), then Basic;
// each party is answered once, and a Digest nonce reported stale once more. In clear only NTLM is answered.
int answerChallenge(const std::vector<std::string>& challenges, const std::string& user, const std::string& password,
                    const std::string& method, const std::string& uri, bool proxy, PartyAuth& state,
                    bool inClear = false)
{
    const int refused = proxy ? kTransportProxyAuthentication : kTransportAuthentication;
    if (user.empty())
        return refused;
    if (state.ntlmPending)
    {
        state.ntlmPending = false;
        state.answered = true;
        for (const std::string& challenge : challenges)
        {
            if (!startsWithNoCase(challenge, "NTLM "))
                continue;
            std::string value = ntlmAnswerValue(challenge, user, password);
            if (value.empty())
                continue;
            state.value = std::move(value);
            state.reusable = false;
            state.bound = true;
            return 0;
        }
        return refused;
    }
    bool ntlm = false;
    bool basic = false;
    bool digest = false;
    DigestChallenge best;
    for (const std::string& challenge : challenges)
    {
        DigestChallenge candidate;
        if (startsWithNoCase(challenge, "NTLM") && (challenge.size() == 4 || challenge[4] == ' '))
            ntlm = true;
        else if (parseDigestChallenge(challenge, candidate))
        {
            if (!digest || (isSha256Digest(candidate) && !isSha256Digest(best)))
                best = candidate;
            digest = true;
        }
        else if (startsWithNoCase(challenge, "Basic") && (challenge.size() == 5 || challenge[5] == ' '))
            basic = true;
    }
    // Over a connection anyone on the path can read, Basic would hand out the password itself and Digest a hash
    // that can be tried against guesses at leisure: the challenge stays unanswered.
    if (inClear)
    {
        basic = false;
        digest = false;
    }
    if (state.answered)
    {
        // A Digest answer refused only because its nonce aged is answered once more with the new nonce.
        if (!digest || !best.stale || state.staleRetried)
            return refused;
        state.staleRetried = true;
        ntlm = false;
    }
    if (ntlm)
    {
        state.value = ntlmNegotiateValue();
        state.reusable = false;
        state.ntlmPending = true;
        state.usedNtlm = true;
        return 0;
    }
    state.answered = true;
    if (digest)
    {
        std::string value = digestAuthorization(best, user, password, method, uri, digestClientNonce(), 1);
        if (value.empty())
            return refused;
        state.value = std::move(value);
        state.reusable = false;
        state.hasDigest = true;
        state.digest = best;
        state.nonceCount = 1;
        return 0;
    }
    if (basic)
    {
        state.value = basicValue(user, password);
        state.reusable = true;
        return state.value.empty() ? refused : 0;
    }
    return refused;
}

// The answer for one more request of the open once the party accepted one: Basic keeps its value, Digest
// answers the same challenge with the next nonce count; an NTLM connection needs nothing more.
void renewAnswer(PartyAuth& state, const std::string& user, const std::string& password, const std::string& method,
                 const std::string& uri)
{
    if (state.reusable || !state.hasDigest || !state.value.empty())
        return;
    state.value =
        digestAuthorization(state.digest, user, password, method, uri, digestClientNonce(), ++state.nonceCount);
}

struct Destination
{
    bool https = true;
    std::string host;
    std::uint32_t port = 443;
    std::string path = "/";
};

// Whether two destinations are the same server: scheme, host (in any letters) and port. A port left out of an
// address is already the scheme's own here.
bool sameServer(const Destination& one, const Destination& other)
{
    return one.https == other.https && one.port == other.port &&
           std::equal(one.host.begin(), one.host.end(), other.host.begin(), other.host.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// The caller's header lines without its Authorization, and without the continuation lines of one.
std::string withoutAuthorization(const std::string& headers)
{
    std::string kept;
    bool dropping = false;
    for (std::size_t start = 0; start < headers.size();)
    {
        std::size_t end = headers.find("\r\n", start);
        end = end == std::string::npos ? headers.size() : end + 2;
        const std::string line = headers.substr(start, end - start);
        start = end;
        if (dropping && (line.front() == ' ' || line.front() == '\t'))
            continue;
        std::size_t name = line.find(':');
        name = name == std::string::npos ? 0 : name;
        while (name > 0 && (line[name - 1] == ' ' || line[name - 1] == '\t'))
            --name;
        dropping = name == 13 && startsWithNoCase(line, "Authorization");
        if (!dropping)
            kept += line;
    }
    return kept;
}

// The next destination from a Location value; 20022 for anything but a path or an http(s) URL.
int followLocation(const std::string& location, Destination& destination)
{
    if (location.empty())
        return kTransportInvalidArgument;
    if (location.front() == '/')
    {
        destination.path = location;
        return 0;
    }
    std::string url = location;
    std::replace(url.begin(), url.end(), '\\', '/');
    std::size_t rest = 0;
    if (startsWithNoCase(url, "https://"))
    {
        destination.https = true;
        rest = 8;
    }
    else if (startsWithNoCase(url, "http://"))
    {
        destination.https = false;
        rest = 7;
    }
    else
        return kTransportBadLocation;
    const std::size_t slash = url.find('/', rest);
    destination.path = slash == std::string::npos ? "/" : url.substr(slash);
    const std::string authority = url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    const std::size_t colon = authority.find(':');
    destination.host = authority.substr(0, colon);
    if (destination.host.empty())
        return kTransportBadLocation;
    destination.port = destination.https ? 443 : 80;
    if (colon != std::string::npos)
    {
        const std::string digits = authority.substr(colon + 1);
        char* end = nullptr;
        const long port = std::strtol(digits.c_str(), &end, 0);
        if (digits.empty() || *end != '\0' || port <= 0 || port > 65535)
            return kTransportMalformedReply;
        destination.port = static_cast<std::uint32_t>(port);
    }
    return 0;
}

std::string encodeQuery(const std::string& query)
{
    std::string encoded;
    for (const char c : query)
    {
        if (c == ' ')
            encoded += "%20";
        else if (c == '/')
            encoded += "%2F";
        else
            encoded += c;
    }
    return encoded;
}

std::string hostPort(const std::string& host, std::uint32_t port)
{
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace http_transport

using namespace http_transport;

struct TransportRequestHandle
{
    Link link;
    Reply reply;
    // A streamed body: 1 while a fixed-length one is written, 2 while a chunked one is; the reply's head is
    // due once it is complete.
    int writing = 0;
    std::int64_t announced = 0;
    std::uint64_t written = 0;
    bool headDue = false;
    HeadReader head;
    std::size_t maxHeadBytes = 0;
    std::string pendingLine;  // a chunk line begun by a read that does not block
    bool trailersDue = false;
    std::size_t trailerLines = 0;
    bool bodyComplete = false;
    bool failed = false;
    std::int64_t remaining = -1;  // of a fixed-length body or of the current chunk
    bool chunkDue = true;
    bool terminatorDue = false;  // the CR LF after a chunk's data
    bool hasBody = true;
    std::uint64_t maxBodyBytes = 0;
    std::uint64_t bodyBytes = 0;
};

int transportStatusCode(int status)
{
    if (status == 200 || (status >= 203 && status <= 206))
        return 0;
    switch (status)
    {
    case 201:
    case 301:
    case 302:
    case 307:
    case 308:
        return kTransportRedirect;
    case 304:
        return kTransportNotModified;
    case 305:
        return kTransportUseProxy;
    case 401:
        return kTransportAuthentication;
    case 403:
        return kTransportForbidden;
    case 405:
        return kTransportMethodNotAllowed;
    case 407:
        return kTransportProxyAuthentication;
    case 502:
        return kTransportBadGateway;
    case 503:
        return kTransportUnavailable;
    case 511:
        return kTransportNetworkAuthentication;
    default:
        break;
    }
    if (status < 200 || status == 300 || status == 303 || status == 306 || (status >= 309 && status <= 399) ||
        status == 404 || status == 410)
        return kTransportUnexpectedStatus;
    if (status >= 500)
        return kTransportServerError;
    return kTransportClientError;
}

namespace
{

void fillInfo(const Reply& reply, int code, TransportReplyInfo* info)
{
    if (info == nullptr)
        return;
    info->status = reply.status;
    info->retryAfter = code == kTransportUnavailable ? reply.retryAfter : 0;
    info->etag = reply.etag;
    info->lastModified = reply.lastModified;
    info->contentType = reply.contentType;
    info->contentEncoding = reply.contentEncoding;
    info->contentLength = reply.contentLength;
    info->contentRange = reply.contentRange;
}

// Opens the connection for a destination: through a CONNECT tunnel for https behind a proxy, answering the
// proxy's challenges (Basic, Digest or NTLM) on the way.
int connectTo(Link& link, const TransportTarget& target, const Destination& destination,
              const TransportCredentials& credentials, PartyAuth& proxyAuth, int milliseconds)
{
    const bool viaProxy = !target.proxyHost.empty();
    if (!viaProxy)
    {
        const int opened = link.open(destination.host, destination.port, milliseconds);
        if (opened != 0)
            return opened;
        return destination.https ? link.startTls(destination.host, target.verifier, target.securityLevel) : 0;
    }
    const std::string authority = hostPort(destination.host, destination.port);
    while (true)
    {
        if (!link.isOpen())
        {
            // An NTLM answer belongs to the connection whose challenge it answers.
            if (proxyAuth.bound)
                return kTransportProxyAuthentication;
            const int opened = link.open(target.proxyHost, target.proxyPort, milliseconds);
            if (opened != 0)
                return opened == kTransportResolveFailed ? kTransportProxyResolveFailed : kTransportProxyConnectFailed;
        }
        if (!destination.https)
            return 0;
        std::string head = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
        if (!proxyAuth.value.empty())
            head += "Proxy-Authorization: " + proxyAuth.value + "\r\n";
        head += "Proxy-Connection: Keep-Alive\r\n\r\n";
        proxyAuth.sent();
        int code = link.send(head);
        Reply reply;
        if (code == 0)
            code = readHead(link, reply, target.maxHeadBytes);
        if (code != 0)
            return code;
        if (reply.status >= 200 && reply.status <= 299)
        {
            // A later tunnel of this open starts its own handshake; Basic credentials stay.
            if (!proxyAuth.reusable)
                proxyAuth = PartyAuth();
            return link.startTls(destination.host, target.verifier, target.securityLevel);
        }
        // The reply to CONNECT is the proxy's own: some proxies refuse wrong credentials with 401.
        if (reply.status == 401 && proxyAuth.answered)
        {
            link.close();
            return kTransportProxyAuthentication;
        }
        if (reply.status != 407)
        {
            link.close();
            return transportStatusCode(reply.status);
        }
        code = answerChallenge(reply.proxyChallenges, credentials.proxyUser, credentials.proxyPassword, "CONNECT",
                               authority, true, proxyAuth);
        if (code != 0)
        {
            link.close();
            return code;
        }
        drainBody(link, reply);
    }
}

}  // namespace

namespace
{

// What a reply of a completed head lets the handle read: the body's end and bounds.
int startReplyBody(TransportRequestHandle* request, std::uint64_t maxBodyBytes)
{
    const Reply& reply = request->reply;
    if (maxBodyBytes > 0 && reply.contentLength > 0 && static_cast<std::uint64_t>(reply.contentLength) > maxBodyBytes)
        return kTransportMalformedReply;
    request->maxBodyBytes = maxBodyBytes;
    request->hasBody = reply.status != 204 && reply.status != 304 && !(reply.status >= 100 && reply.status < 200);
    request->remaining = reply.chunked ? -1 : reply.contentLength;
    request->bodyComplete = !request->hasBody || (!reply.chunked && reply.contentLength == 0);
    return 0;
}

}  // namespace

int transportOpenRequest(int method, const TransportTarget& target, const TransportCredentials& credentials,
                         const TransportBody& body, TransportRequestHandle** handle, const std::string& extraHeaders,
                         int timeoutSeconds, TransportReplyInfo* info)
{
    if (handle == nullptr || (method != kTransportGet && method != kTransportPost && method != kTransportHead) ||
        target.host.empty() || (method != kTransportPost && (!body.bytes.empty() || body.contentLength != 0)) ||
        (method == kTransportPost && !body.query.empty()) || timeoutSeconds <= 0 || timeoutSeconds > 3600 ||
        body.contentLength < -1 ||
        (!body.bytes.empty() && body.contentLength != 0 &&
         body.contentLength != static_cast<std::int64_t>(body.bytes.size())))
        return kTransportInvalidArgument;
    // Extra header text is whole lines, each ended by CR LF.
    if (!extraHeaders.empty() &&
        (extraHeaders.size() < 2 || extraHeaders.compare(extraHeaders.size() - 2, 2, "\r\n") != 0))
        return kTransportInvalidArgument;
    *handle = nullptr;
    if (!target.https && !target.allowPlainHttp)
        return kTransportTlsRequired;
    const int milliseconds = timeoutSeconds * 1000;
    // The body follows the open piece by piece: redirects and challenges are settled on an empty POST first, so
    // that no part of the body is ever sent twice.
    const bool streamed = method == kTransportPost && body.bytes.empty() && body.contentLength != 0;

    Destination destination;
    destination.https = target.https;
    destination.host = target.host;
    destination.port = target.port;
    destination.path = target.path.empty() || target.path.front() != '/' ? "/" + target.path : target.path;
    if (!body.query.empty())
        destination.path += "?" + encodeQuery(body.query);

    auto* request = new (std::nothrow) TransportRequestHandle;
    if (request == nullptr)
        return kTransportOutOfMemory;
    // The server's credentials, and an Authorization of the caller's own, are for the server the caller named: a
    // redirect to another scheme, host or port leaves them behind.
    const Destination origin = destination;
    std::string serverUser = credentials.user;
    std::string serverPassword = credentials.password;
    std::string headers = extraHeaders;
    PartyAuth server;
    PartyAuth proxy;
    int redirects = 0;
    int bypassed = 0;
    bool probeAccepted = false;  // the empty POST of a streamed body was answered 2xx
    bool renewed = false;        // the parties that need a handshake per request had theirs for the real head
    int code = 0;
    while (true)
    {
        const bool viaProxy = !target.proxyHost.empty();
        const bool absoluteForm = viaProxy && !destination.https;
        // With no reply outstanding, a kept connection that has bytes to read was closed by its peer.
        if (request->link.isOpen() && request->link.readable())
            request->link.close();
        if (!request->link.isOpen())
        {
            if (server.bound || (absoluteForm && proxy.bound))
            {
                // The peer closed the connection its NTLM challenge belongs to.
                code = server.bound ? kTransportAuthentication : kTransportProxyAuthentication;
                break;
            }
            code = connectTo(request->link, target, destination, credentials, proxy, milliseconds);
            if (code != 0)
                break;
        }
        const char* methodName = method == kTransportGet ? "GET" : method == kTransportHead ? "HEAD" : "POST";
        const std::string requestTarget =
            (absoluteForm ? "http://" + hostPort(destination.host, destination.port) : std::string()) +
            destination.path;
        // The real head of a streamed body goes once the parties are answered; until then the empty POST.
        const bool realHead =
            !streamed || (probeAccepted && !server.ntlmPending && !(absoluteForm && proxy.ntlmPending));
        std::string head = std::string(methodName) + " " + requestTarget +
                           " HTTP/1.1\r\nHost: " + hostPort(destination.host, destination.port) + "\r\n";
        if (realHead && !body.contentType.empty())
            head += "Content-Type: " + body.contentType + "\r\n";
        if (streamed && realHead && body.contentLength < 0)
            head += "Transfer-Encoding: chunked\r\n";
        else if (streamed && realHead)
            head += "Content-Length: " + std::to_string(body.contentLength) + "\r\n";
        else if (method == kTransportPost)
            head += "Content-Length: " + std::to_string(body.bytes.size()) + "\r\n";
        head += "Connection: Keep-Alive\r\n";
        if (absoluteForm)
            head += "Proxy-Connection: Keep-Alive\r\n";
        if (!server.value.empty())
            head += "Authorization: " + server.value + "\r\n";
        if (absoluteForm && !proxy.value.empty())
            head += "Proxy-Authorization: " + proxy.value + "\r\n";
        head += (realHead ? headers : std::string()) + "\r\n";
        server.sent();
        if (absoluteForm)
            proxy.sent();
        if (streamed && realHead)
        {
            code = request->link.send(head);
            if (code == 0)
            {
                request->writing = body.contentLength < 0 ? 2 : 1;
                request->announced = body.contentLength;
                request->maxHeadBytes = target.maxHeadBytes;
                request->maxBodyBytes = target.maxBodyBytes;
            }
            break;
        }
        code = request->link.send(head + body.bytes);
        if (code == 0)
            code = readHead(request->link, request->reply, target.maxHeadBytes);
        if (code != 0)
            break;
        code = transportStatusCode(request->reply.status);
        fillInfo(request->reply, code, info);
        if (code == 0 && request->reply.bypassCache)
        {
            // The same request again, its body with it; a server that never stops asking is left.
            if (++bypassed == 10)
            {
                request->link.close();
                code = kTransportBypassLoop;
                break;
            }
            drainBody(request->link, request->reply, method == kTransportHead);
            renewAnswer(server, serverUser, serverPassword, methodName, destination.path);
            if (absoluteForm)
                renewAnswer(proxy, credentials.proxyUser, credentials.proxyPassword, methodName, requestTarget);
            continue;
        }
        bypassed = 0;
        if (code == 0 && !streamed)
            break;
        if (code == 0)
        {
            drainBody(request->link, request->reply, method == kTransportHead);
            if (probeAccepted)
            {
                // A fresh handshake was answered without a challenge: the connection stands authenticated.
                server.ntlmPending = false;
                proxy.ntlmPending = false;
                continue;
            }
            probeAccepted = true;
            // A body goes once: through a proxy that did not promise to keep the connection (some close it
            // after every reply) it goes on a new one.
            if (absoluteForm && !request->reply.keepAliveSaid)
                request->link.close();
            renewAnswer(server, serverUser, serverPassword, methodName, destination.path);
            if (absoluteForm)
                renewAnswer(proxy, credentials.proxyUser, credentials.proxyPassword, methodName, requestTarget);
            // An NTLM answer is spent with the request it came on: the real head carries the answer of a
            // handshake of its own. A proxy's holds for its connection while that stays open.
            const bool serverAgain = server.usedNtlm;
            const bool proxyAgain = absoluteForm && proxy.usedNtlm && !request->link.isOpen();
            if (!renewed && (serverAgain || proxyAgain))
            {
                renewed = true;
                if (serverAgain)
                {
                    server = PartyAuth();
                    server.value = ntlmNegotiateValue();
                    server.ntlmPending = true;
                    server.usedNtlm = true;
                }
                if (proxyAgain)
                {
                    proxy = PartyAuth();
                    proxy.value = ntlmNegotiateValue();
                    proxy.ntlmPending = true;
                    proxy.usedNtlm = true;
                }
            }
            continue;
        }
        // A challenge answered goes out on this connection when the reply lets it: NTLM needs that.
        if (code == kTransportAuthentication &&
            answerChallenge(request->reply.serverChallenges, serverUser, serverPassword, methodName, destination.path,
                            false, server, !destination.https) == 0)
        {
            drainBody(request->link, request->reply, method == kTransportHead);
            continue;
        }
        if (code == kTransportProxyAuthentication && absoluteForm &&
            answerChallenge(request->reply.proxyChallenges, credentials.proxyUser, credentials.proxyPassword,
                            methodName, requestTarget, true, proxy) == 0)
        {
            drainBody(request->link, request->reply, method == kTransportHead);
            continue;
        }
        // Anything else but the reply we keep ends this connection: its body is not worth reading.
        request->link.close();
        if (code != kTransportRedirect)
            break;
        if (++redirects > kTransportMaxRedirects)
            break;
        const Destination previous = destination;
        code = followLocation(request->reply.location, destination);
        if (code != 0)
            break;
        // What began encrypted is not followed into the clear: the request, its path and its headers would be
        // open to anyone on the way.
        if (previous.https && !destination.https)
        {
            code = kTransportTlsRequired;
            break;
        }
        if (!destination.https && !target.allowPlainHttp)
        {
            code = kTransportTlsRequired;
            break;
        }
        if (target.redirectAllowed &&
            !target.redirectAllowed(destination.https, destination.host, destination.port, destination.path))
        {
            code = kTransportRedirectRefused;
            break;
        }
        const bool atOrigin = sameServer(destination, origin);
        serverUser = atOrigin ? credentials.user : std::string();
        serverPassword = atOrigin ? credentials.password : std::string();
        headers = atOrigin ? extraHeaders : withoutAuthorization(extraHeaders);
        // What another server was answered with is not shown to this one; a one-off answer is made anew.
        if (!sameServer(destination, previous) || !server.reusable)
            server = PartyAuth();
        if (!proxy.reusable)
            proxy = PartyAuth();
        probeAccepted = false;
        renewed = false;
    }
    if (code == 0 && !streamed)
    {
        if (method == kTransportHead)
        {
            // The length a HEAD reply announces is that of the GET's body, which does not follow.
            request->hasBody = false;
            request->bodyComplete = true;
        }
        else
        {
            code = startReplyBody(request, target.maxBodyBytes);
        }
    }
    if (code != 0)
    {
        delete request;
        return code;
    }
    *handle = request;
    return 0;
}

int transportWriteBody(TransportRequestHandle* handle, const void* data, std::size_t length)
{
    if (handle == nullptr)
        return kTransportInvalidArgument;
    Link& link = handle->link;
    const auto fail = [&](int code) {
        handle->writing = 0;
        handle->failed = true;
        link.close();
        return code;
    };
    if (handle->writing == 0 || handle->failed || !link.isOpen())
        return fail(kTransportInvalidArgument);
    const auto* bytes = static_cast<const char*>(data);
    if (handle->writing == 1)
    {
        if (bytes == nullptr && length > 0)
            return fail(kTransportInvalidArgument);
        if (length > static_cast<std::uint64_t>(handle->announced) - handle->written)
            return fail(kTransportTooLong);
        if (length > 0 && link.write(bytes, length) != 0)
            return fail(kTransportSendFailed);
        handle->written += length;
        if (handle->written < static_cast<std::uint64_t>(handle->announced))
            return 0;
    }
    else if (bytes != nullptr && length > 0)
    {
        char size[24];
        const int digits = std::snprintf(size, sizeof size, "%zx\r\n", length);
        if (link.write(size, static_cast<std::size_t>(digits)) != 0 || link.write(bytes, length) != 0 ||
            link.write("\r\n", 2) != 0)
            return fail(kTransportSendFailed);
        handle->written += length;
        return 0;
    }
    else if (link.write("0\r\n\r\n", 5) != 0)
        return fail(kTransportSendFailed);
    if (link.flush() != 0)
        return fail(kTransportSendFailed);
    handle->writing = 0;
    handle->headDue = true;
    return 0;
}

namespace
{

int readBodyPiece(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received, bool blocking);

}  // namespace

int transportReadResponse(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received)
{
    return transportReadResponse(handle, buffer, size, received, true, nullptr);
}

int transportReadResponse(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received,
                          bool blocking, TransportReplyInfo* info)
{
    if (received != nullptr)
        *received = 0;
    if (handle == nullptr)
        return kTransportInvalidArgument;
    if (buffer == nullptr || size == 0 || received == nullptr || handle->failed || handle->writing != 0)
    {
        handle->failed = true;
        handle->writing = 0;
        handle->link.close();
        return kTransportInvalidArgument;
    }
    if (handle->headDue)
    {
        int code = handle->head.run(handle->link, blocking, handle->maxHeadBytes);
        if (code == kTransportNoData)
            return code;
        if (code == 0)
        {
            handle->reply = std::move(handle->head.reply);
            code = transportStatusCode(handle->reply.status);
            fillInfo(handle->reply, code, info);
            if (code == 0)
                code = startReplyBody(handle, handle->maxBodyBytes);
        }
        if (code != 0)
        {
            handle->failed = true;
            handle->link.close();
            return code;
        }
        handle->headDue = false;
    }
    const int code = readBodyPiece(handle, buffer, size, received, blocking);
    handle->bodyBytes += *received;
    if (code == 0 && handle->maxBodyBytes > 0 && handle->bodyBytes > handle->maxBodyBytes)
    {
        handle->failed = true;
        handle->link.close();
        *received = 0;
        return kTransportMalformedReply;
    }
    return code;
}

namespace
{

int readBodyPiece(TransportRequestHandle* handle, void* buffer, std::size_t size, std::size_t* received, bool blocking)
{
    *received = 0;
    if (handle->bodyComplete)
        return kTransportEndOfData;
    Link& link = handle->link;
    const auto fail = [&](int code) {
        handle->failed = true;
        link.close();
        return code;
    };
    // The next whole line in the handle's pending line; 20021 leaves the part read there.
    const auto nextLine = [&](std::string& line) {
        const int read = link.readLineInto(handle->pendingLine, blocking);
        if (read == kTransportNoData)
            return read;
        if (read != 0)
            return fail(read == kTransportMalformedReply ? read : kTransportTruncated);
        line.clear();
        line.swap(handle->pendingLine);
        return 0;
    };
    // Body bytes of what is there or, blocking, arrives next.
    const auto take = [&](std::size_t want) {
        if (!blocking && !link.readable())
            return kTransportNoData;
        return link.read(buffer, want, received);
    };
    if (handle->reply.chunked)
    {
        std::string line;
        if (handle->terminatorDue)
        {
            // Byte by byte: anything but CR LF after the chunk's data is refused as soon as it shows.
            while (handle->pendingLine.size() < 2)
            {
                if (!blocking && !link.readable())
                    return kTransportNoData;
                char c = 0;
                std::size_t one = 0;
                if (link.read(&c, 1, &one) != 0)
                    return fail(kTransportTruncated);
                handle->pendingLine += c;
                if (c != "\r\n"[handle->pendingLine.size() - 1])
                    return fail(kTransportMalformedReply);
            }
            handle->pendingLine.clear();
            handle->terminatorDue = false;
            handle->chunkDue = true;
        }
        if (handle->chunkDue && !handle->trailersDue)
        {
            const int read = nextLine(line);
            if (read != 0)
                return read;
            char* end = nullptr;
            const unsigned long long length = std::strtoull(line.c_str(), &end, 16);
            if (end == line.c_str() || (*end != ';' && *end != '\r' && *end != ' ' && *end != '\t'))
                return fail(kTransportMalformedReply);
            if (length == 0)
                handle->trailersDue = true;
            else
            {
                handle->remaining = static_cast<std::int64_t>(std::min<unsigned long long>(length, INT64_MAX));
                handle->chunkDue = false;
            }
        }
        if (handle->trailersDue)
        {
            // Trailer fields up to the empty line are skipped.
            do
            {
                if (handle->trailerLines++ == kMaxHeadLines)
                    return fail(kTransportMalformedReply);
                const int read = nextLine(line);
                if (read != 0)
                {
                    if (read == kTransportNoData)
                        --handle->trailerLines;
                    return read;
                }
            } while (line != "\r\n");
            handle->bodyComplete = true;
            if (handle->reply.close)
                link.close();
            return kTransportEndOfData;
        }
        const std::size_t want = std::min<std::size_t>(size, static_cast<std::size_t>(handle->remaining));
        const int read = take(want);
        if (read == kTransportNoData)
            return read;
        if (read != 0)
            return fail(kTransportTruncated);
        handle->remaining -= static_cast<std::int64_t>(*received);
        handle->terminatorDue = handle->remaining == 0;
        return 0;
    }
    if (handle->remaining < 0)
    {
        // Until the peer closes.
        const int read = take(size);
        if (read == kTransportEndOfData)
        {
            handle->bodyComplete = true;
            return kTransportEndOfData;
        }
        return read == 0 || read == kTransportNoData ? read : fail(read);
    }
    const std::size_t want = std::min<std::size_t>(size, static_cast<std::size_t>(handle->remaining));
    const int read = take(want);
    if (read == kTransportNoData)
        return read;
    if (read != 0)
        return fail(kTransportTruncated);
    handle->remaining -= static_cast<std::int64_t>(*received);
    if (handle->remaining == 0)
    {
        handle->bodyComplete = true;
        if (handle->reply.close)
            link.close();
    }
    return 0;
}

}  // namespace

int transportCloseRequest(TransportRequestHandle* handle)
{
    if (handle == nullptr)
        return kTransportInvalidArgument;
    delete handle;
    return 0;
}

}  // namespace corelib
