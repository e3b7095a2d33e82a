/*
 * Sends Azure Blob Storage requests over HTTP or HTTPS and hands each result back through a
 * future. A public call builds its query and headers and queues a job; a worker thread takes the
 * job, signs and writes the request on its own kept connection, reads the reply and turns it into
 * an outcome. The workers share the job queue and the stop flag under one mutex, while the
 * endpoint, key, TLS context and Host header are set before the threads start and only read
 * afterwards. Failures of the endpoint settings throw from the constructor; failures of a request
 * arrive as an error inside the outcome. Destruction lets running requests end and answers the
 * queued ones as cancelled.
 */
#include "events/ingestion/AzureBlobClient.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "events/ingestion/AzureBlobName.h"
#include "events/ingestion/AzureSharedKey.h"

namespace events
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Named, not anonymous: the client's Impl holds these types.
namespace azure_blob_client
{

// Sent as x-ms-version and signed with the other headers, so a change here affects both the reply
// format that is parsed and the signature the service checks.
constexpr const char* kApiVersion = "2021-08-06";
// Replies other than blob downloads are listings and error texts.
constexpr std::uint64_t kReplyBodyLimit = 64ull * 1024 * 1024;
// Applies to every reply, downloads included, because perform() lifts only the body limit for
// those.
constexpr std::uint32_t kReplyHeadLimit = 64 * 1024;

// Where requests go, fixed at construction. The host is kept without IPv6 brackets, as name lookup
// and certificate checks need it; the Host header and the display text put them back.
struct BlobEndpoint
{
    bool https = true;
    std::string host;
    std::uint16_t port = 443;
    std::string basePath;  // "" or "/path" without a trailing slash
};

// The characters pass as unsigned char because std::tolower is undefined for negative values other
// than EOF, which a plain char above 0x7F can be.
std::string blobClientLower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// Throws out of the client's constructor, so a client with an unusable endpoint never exists and
// no worker thread has been started by then.
[[noreturn]] void badEndpoint(const std::string& why)
{
    throw std::invalid_argument("Unusable blob endpoint: " + why);
}

// Splits the configured endpoint into scheme, host, port and path, or derives it from the account
// name when none is configured. With useHttps set, a scheme of https, the authority myhost:8443
// and the path /dev/ give host myhost, port 8443 and base path /dev. The port of the scheme, 443
// or 80, stays in force unless the text names another.
BlobEndpoint parseEndpoint(const AzureBlobStorageConfig& settings)
{
    BlobEndpoint endpoint;
    endpoint.https = settings.useHttps;
    endpoint.port = settings.useHttps ? 443 : 80;
    std::string_view text = settings.blobEndpoint;
    if (text.empty())
    {
        endpoint.host = settings.accountName + ".blob.core.windows.net";
        return endpoint;
    }
    // The scheme is optional; without one, useHttps alone decides. The comparison is made in lower
    // case, so HTTPS is accepted like https.
    if (const auto scheme = text.find("://"); scheme != std::string_view::npos)
    {
        const std::string name = blobClientLower(text.substr(0, scheme));
        // The account's data and signed requests never go in clear text unless useHttps says so.
        if ((name != "http" && name != "https") || (name == "https") != settings.useHttps)
            badEndpoint("its scheme does not agree with useHttps");
        text.remove_prefix(scheme + 3);
    }
    // Without a slash the position is npos, so the whole text is the authority and the base path
    // stays empty.
    const std::size_t slash = text.find('/');
    const std::string_view authority = text.substr(0, slash);
    if (slash != std::string_view::npos)
        endpoint.basePath = std::string(text.substr(slash));
    // Trailing slashes go because target() puts its own slash before the container: /dev/ would
    // otherwise lead to a path with two slashes in a row. A path of slashes alone becomes empty.
    while (!endpoint.basePath.empty() && endpoint.basePath.back() == '/')
        endpoint.basePath.pop_back();
    // Spaces and control characters would break the request line, and a ? or # would end the path
    // early, so that the signed path and the requested one differ.
    for (unsigned char c : endpoint.basePath)
        if (c <= 0x20 || c >= 0x7F || c == '?' || c == '#')
            badEndpoint("its path holds characters a URL path cannot");

    std::string_view port;
    // An IPv6 address holds colons itself, so only brackets can separate it from a port. What
    // follows the closing bracket must be nothing or a colon with the port.
    if (authority.starts_with('['))
    {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            badEndpoint("unbalanced brackets");
        endpoint.host = std::string(authority.substr(1, close - 1));
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            badEndpoint("text after the address");
        if (!rest.empty())
            port = rest.substr(1);
    }
    else
    {
        // Without a colon the position is npos and the whole authority is the host. A colon with
        // nothing after it leaves the port text empty, which keeps the default port.
        const std::size_t colon = authority.rfind(':');
        endpoint.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos)
            port = authority.substr(colon + 1);
    }
    if (endpoint.host.empty())
        badEndpoint("no host");
    if (!port.empty())
    {
        unsigned value = 0;
        // from_chars stops at the first character that is not a digit and still reports success,
        // so the end pointer has to be checked too: 80x is refused by that check, 70000 by the
        // range check.
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            badEndpoint("bad port");
        endpoint.port = static_cast<std::uint16_t>(value);
    }
    return endpoint;
}

// "Sun, 06 Nov 1994 08:49:37 GMT", whatever the process locale.
std::string httpDate(utils::TimePoint now)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The division drops the fraction of a second, as the HTTP date format has whole seconds only.
    const std::time_t seconds = static_cast<std::time_t>(now.time_since_epoch().count() / utils::kTicksPerSecond);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // tm_year counts from 1900 and tm_mon from 0, so 94 and 10 print as 1994 and Nov. The
    // remainders keep the table indexes in range.
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[utc.tm_wday % 7], utc.tm_mday,
                       kMonths[utc.tm_mon % 12], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// Metadata travels in headers: names as identifiers, values as printable ASCII, so nothing a caller
// passes can end a header or add one.
bool validMetadata(const AzureMetadata& metadata)
{
    // Empty metadata passes, and so does an empty value; an empty name does not. Line breaks are
    // below 0x20 and therefore refused in values.
    for (const auto& [name, value] : metadata)
    {
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
            return false;
        for (unsigned char c : name)
            if (!std::isalnum(c) && c != '_')
                return false;
        for (unsigned char c : value)
            if (c < 0x20 || c > 0x7E)
                return false;
    }
    return true;
}

// A future that is ready at once, for input refused before anything is queued. The caller handles
// it like a failure from the service and no worker is involved.
template <typename T>
std::future<AzureOutcome<T>> readyFailure(AzureError error)
{
    std::promise<AzureOutcome<T>> promise;
    AzureOutcome<T> outcome;
    outcome.error = std::move(error);
    promise.set_value(std::move(outcome));
    return promise.get_future();
}

// One kept connection, used by one worker thread at a time.
struct BlobConnection
{
    // Declared before the streams, so that it is destroyed after them: both streams refer to this
    // context.
    asio::io_context io;
    std::optional<beast::tcp_stream> plain;
    std::optional<beast::ssl_stream<beast::tcp_stream>> secure;
    beast::flat_buffer buffer;

    // True as soon as a stream object exists, even if its connect or handshake failed. That is why
    // perform() closes the connection after an error, or the next job would take it for a usable
    // one.
    bool open() const { return plain.has_value() || secure.has_value(); }
    // Needs an open() connection: without a TLS stream it dereferences the plain one unchecked.
    beast::tcp_stream& lowest() { return secure ? beast::get_lowest_layer(*secure) : *plain; }
    void close()
    {
        // Errors of closing do not matter, as the streams are dropped anyway. The buffer is
        // cleared with them because bytes left from the old connection would be read as the start
        // of the next reply.
        beast::error_code ignored;
        if (secure)
            beast::get_lowest_layer(*secure).socket().close(ignored);
        if (plain)
            plain->socket().close(ignored);
        secure.reset();
        plain.reset();
        buffer.clear();
    }
};

// What perform() brings back. When delivered is false only the transport error is meaningful; when
// it is true the service answered, with whatever status, and the other fields hold that answer.
struct BlobReply
{
    bool delivered = false;
    beast::error_code transport;
    int status = 0;
    std::string reason;
    std::string errorCode;  // x-ms-error-code
    std::string body;
};

}  // namespace azure_blob_client

// Owns the worker threads, their queue and everything needed to build a request. Jobs keep plain
// pointers or references to it, which stay valid because the destructor joins the workers and runs
// the remaining jobs before the members go away.
struct AzureBlobClient::Impl
{
    using Job = std::function<void(azure_blob_client::BlobConnection*)>;

    // Dividing the timeout's count by 10 treats it as tenths of a microsecond: a count of
    // 300,000,000 becomes 30,000,000 microseconds, or 30 seconds.
    Impl(const AzureBlobStorageConfig& settings, utils::ITimeSource& time, Options options)
        : endpoint(azure_blob_client::parseEndpoint(settings)),
          key(settings.accountName, settings.accountKey),
          time(time),
          timeout(std::chrono::microseconds(options.requestTimeout.count() / 10))
    {
        if (endpoint.https)
        {
            // The given certificates add to the system's default ones rather than replace them.
            // Peer verification is set here for the context; the check of the host name is added
            // per connection in connect().
            ssl.emplace(asio::ssl::context::tls_client);
            ssl->set_default_verify_paths();
            if (!options.trustedCertificates.empty())
                ssl->load_verify_file(options.trustedCertificates);
            ssl->set_verify_mode(asio::ssl::verify_peer);
            SSL_CTX_set_min_proto_version(ssl->native_handle(), TLS1_2_VERSION);
        }
        // The Host header names the port only when it is not the scheme's own: port 8443 over
        // https gives myhost:8443, port 443 just myhost.
        const bool defaultPort = endpoint.port == (endpoint.https ? 443 : 80);
        const std::string host =
            endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
        hostHeader = defaultPort ? host : host + ":" + std::to_string(endpoint.port);
        // Zero or a negative setting still gives one worker, without which queued futures would
        // never complete. The count is also the highest number of requests and connections in use
        // at once.
        const int count = std::max(1, settings.maxConcurrency);
        workers.reserve(static_cast<std::size_t>(count));
        // The threads start last, because work() uses the queue immediately and its jobs read the
        // members set above.
        for (int i = 0; i < count; ++i)
            workers.emplace_back([this] { work(); });
    }

    // A worker busy with a request finishes it first, so destruction can last as long as the steps
    // of that request. After the joins no worker touches the queue, so it is walked without the
    // lock; the null connection tells each job to report cancellation instead of leaving its
    // future with a broken promise.
    ~Impl()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& worker : workers)
            worker.join();
        for (auto& job : jobs)
            job(nullptr);
    }

    // The body of each worker thread. The connection lives on its stack and is never shared, so
    // requests need no locking among themselves and successive jobs can reuse it.
    void work()
    {
        azure_blob_client::BlobConnection connection;
        for (;;)
        {
            // Declared inside the loop so that a finished job, with the upload data it captured,
            // is released before the thread waits for the next one.
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // Checked before the queue is: once stopping is set, waiting jobs are left for the
                // destructor to cancel.
                if (stopping)
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // Runs without the mutex, so other workers can take jobs and callers can queue them
            // during the network traffic.
            job(&connection);
        }
        connection.close();
    }

    // Queues work and returns the future of its outcome. The work is called with a worker's
    // connection, at most once, and so may move from its captures; if the client closes first it
    // is not called at all.
    template <typename T, typename Work>
    std::future<AzureOutcome<T>> submit(Work work)
    {
        // Shared because std::function requires a copyable callable and a promise can only be
        // moved.
        auto promise = std::make_shared<std::promise<AzureOutcome<T>>>();
        auto future = promise->get_future();
        Job job = [promise, work = std::move(work)](azure_blob_client::BlobConnection* connection) mutable {
            AzureOutcome<T> outcome;
            if (!connection)
            {
                outcome.error = {"cancelled", "Cancelled", "The client was closed before the request was sent"};
            }
            else
            {
                // Nothing thrown here may leave the worker thread.
                try
                {
                    outcome = work(*connection);
                }
                catch (const std::exception& e)
                {
                    // Starts from a fresh outcome, so that no success flag or response can
                    // accompany the error.
                    outcome = AzureOutcome<T>{};
                    outcome.error = {"exception", "ClientError", e.what()};
                }
            }
            promise->set_value(std::move(outcome));
        };
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        wake.notify_one();
        return future;
    }

    // Returns the request target with its query and stores the same path without the query in the
    // path argument, as signing takes the two apart. A query of restype=container and comp=list
    // adds ?restype=container&comp=list to the target. A null blob addresses the container itself.
    std::string target(const std::string& container, const std::string* blob, const AzureSharedKey::Fields& query,
                       std::string& path) const
    {
        path = endpoint.basePath + "/" + escapeBlobPath(container);
        if (blob)
            path += "/" + escapeBlobPath(*blob);
        std::string result = path;
        char separator = '?';
        for (const auto& [name, value] : query)
        {
            result += separator + escapeQueryValue(name) + "=" + escapeQueryValue(value);
            separator = '&';
        }
        return result;
    }

    // Builds and signs one request. The signature covers the headers as listed, so each header
    // that takes part must be in the list before it is copied to the signing data; one added later
    // would be sent but not signed.
    bhttp::request<bhttp::string_body> makeRequest(bhttp::verb verb, const std::string& container,
                                                   const std::string* blob, const AzureSharedKey::Fields& query,
                                                   AzureSharedKey::Fields headers, std::string body) const
    {
        AzureSharedKey::Request signing;
        signing.method = std::string(bhttp::to_string(verb));
        const std::string requestTarget = target(container, blob, query, signing.path);
        // The query goes to signing unescaped, while the target carries it escaped.
        signing.query = query;
        headers.emplace_back("x-ms-date", azure_blob_client::httpDate(time.now()));
        headers.emplace_back("x-ms-version", azure_blob_client::kApiVersion);
        // A put states its length even when it has no body, as for creating a container, where it
        // is 0. The size is read here because the body is moved away further down.
        if (verb == bhttp::verb::put)
            headers.emplace_back("Content-Length", std::to_string(body.size()));
        signing.headers = headers;

        bhttp::request<bhttp::string_body> request(verb, requestTarget, 11);
        request.set(bhttp::field::host, hostHeader);
        for (const auto& [name, value] : headers)
            request.set(name, value);
        request.set(bhttp::field::authorization, key.authorization(signing));
        request.keep_alive(true);
        request.body() = std::move(body);
        return request;
    }

    // Runs one asynchronous operation to its end on the calling thread, which gives blocking code
    // the stream's timeout. Each step gets the full timeout afresh, so connecting, the handshake,
    // writing and reading are limited separately and a request may take several times that long.
    template <typename Start>
    beast::error_code step(azure_blob_client::BlobConnection& connection, Start&& start)
    {
        beast::error_code result = asio::error::would_block;
        connection.lowest().expires_after(timeout);
        // The handler may hold a reference to the local result because run() returns only when the
        // operation is complete. The extra parameters swallow the endpoint or byte count that some
        // operations pass.
        start([&result](beast::error_code error, auto&&...) { result = error; });
        // A context whose run() has ended for lack of work stays stopped; without the restart the
        // next run() would return at once and the step would report would_block.
        connection.io.restart();
        connection.io.run();
        return result;
    }

    // Opens the connection, with the TLS handshake when configured. The stream exists before the
    // outcome is known, so a caller that gets an error must close the connection.
    beast::error_code connect(azure_blob_client::BlobConnection& connection)
    {
        beast::error_code error;
        tcp::resolver resolver(connection.io);
        const auto addresses = resolver.resolve(endpoint.host, std::to_string(endpoint.port), error);
        if (error)
            return error;
        if (ssl)
            connection.secure.emplace(connection.io, *ssl);
        else
            connection.plain.emplace(connection.io);
        error = step(connection, [&](auto handler) { connection.lowest().async_connect(addresses, handler); });
        if (error || !ssl)
            return error;
        // The server name and the host name check must both be in place before the handshake: the
        // first lets the server choose its certificate, the second refuses one issued for another
        // host.
        SSL* native = connection.secure->native_handle();
        if (!SSL_set_tlsext_host_name(native, endpoint.host.c_str()))
            return beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
        connection.secure->set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
        return step(connection,
                    [&](auto handler) { connection.secure->async_handshake(asio::ssl::stream_base::client, handler); });
    }

    // Sends the request and reads the whole reply, connecting first if necessary. There are at
    // most two attempts, and the second happens only after a failure on a kept connection; it
    // sends the same request with the same date and signature.
    azure_blob_client::BlobReply perform(azure_blob_client::BlobConnection& connection,
                                         bhttp::request<bhttp::string_body>& request, bool download)
    {
        for (int attempt = 0;; ++attempt)
        {
            // Taken before connect(), which makes open() true. A failure on a fresh connection is
            // thus reported at once, not tried again.
            const bool reused = connection.open();
            beast::error_code error;
            if (!reused)
                error = connect(connection);
            if (!error)
                error = step(connection, [&](auto handler) {
                    if (connection.secure)
                        bhttp::async_write(*connection.secure, request, handler);
                    else
                        bhttp::async_write(*connection.plain, request, handler);
                });
            // Made anew for each attempt, since a parser reads a single message and may hold part
            // of a failed reply.
            bhttp::response_parser<bhttp::string_body> parser;
            parser.header_limit(azure_blob_client::kReplyHeadLimit);
            // A blob may be larger than the limit for listings and error texts, so a download has
            // no body limit and is held in memory whole.
            if (download)
                parser.body_limit(boost::none);
            else
                parser.body_limit(azure_blob_client::kReplyBodyLimit);
            if (!error)
                error = step(connection, [&](auto handler) {
                    if (connection.secure)
                        bhttp::async_read(*connection.secure, connection.buffer, parser, handler);
                    else
                        bhttp::async_read(*connection.plain, connection.buffer, parser, handler);
                });
            if (error)
            {
                connection.close();
                // The service may have closed a kept connection while it was idle.
                if (reused && attempt == 0)
                    continue;
                azure_blob_client::BlobReply reply;
                reply.transport = error;
                return reply;
            }
            auto& response = parser.get();
            azure_blob_client::BlobReply reply;
            reply.delivered = true;
            reply.status = static_cast<int>(response.result_int());
            reply.reason = std::string(response.reason());
            reply.errorCode = std::string(response["x-ms-error-code"]);
            reply.body = std::move(response.body());
            // When the service announces that it will close the connection it is dropped here, so
            // the next job connects afresh instead of failing on it first.
            if (!response.keep_alive())
                connection.close();
            return reply;
        }
    }

    // Turns an unsuccessful reply into an error of the caller's outcome type. Without an answer
    // the code is transport; with one it is the status, such as 404, the name comes from the reply
    // header before the body, and the message falls back to the reason phrase when the body yields
    // none.
    template <typename T>
    AzureOutcome<T> failure(const azure_blob_client::BlobReply& reply) const
    {
        AzureOutcome<T> outcome;
        if (!reply.delivered)
        {
            outcome.error.code = "transport";
            outcome.error.codeName =
                std::string(reply.transport.category().name()) + ":" + std::to_string(reply.transport.value());
            outcome.error.message = reply.transport.message() + " (" + endpointText() + ")";
            return outcome;
        }
        outcome.error.code = std::to_string(reply.status);
        auto [code, message] = parseAzureErrorBody(reply.body);
        outcome.error.codeName = !reply.errorCode.empty() ? reply.errorCode : code;
        outcome.error.message = !message.empty() ? message : reply.reason;
        return outcome;
    }

    // Only 200 to 299 count. Redirects are not followed and end up as failures like any other
    // status.
    static bool succeeded(const azure_blob_client::BlobReply& reply)
    {
        return reply.delivered && reply.status >= 200 && reply.status < 300;
    }

    // A request whose reply carries nothing the caller needs.
    std::future<AzureOutcome<>> simple(bhttp::verb verb, const std::string& container, std::optional<std::string> blob,
                                       AzureSharedKey::Fields query, AzureSharedKey::Fields headers, std::string body)
    {
        return submit<std::monostate>([this, verb, container, blob = std::move(blob), query = std::move(query),
                                       headers = std::move(headers),
                                       body = std::move(body)](azure_blob_client::BlobConnection& connection) mutable {
            // The body is moved, not copied, into the request; the job runs only once, so nothing
            // reads it again.
            auto request = makeRequest(verb, container, blob ? &*blob : nullptr, query, headers, std::move(body));
            const azure_blob_client::BlobReply reply = perform(connection, request, false);
            if (!succeeded(reply))
                return failure<std::monostate>(reply);
            AzureOutcome<> outcome;
            outcome.success = true;
            return outcome;
        });
    }

    // For messages and logs: it always shows the port, even the default one, unlike the Host
    // header.
    std::string endpointText() const
    {
        const std::string host =
            endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host;
        return fmt::format("{}://{}:{}{}", endpoint.https ? "https" : "http", host, endpoint.port, endpoint.basePath);
    }

    // The values go into headers as they are, so callers run validMetadata() first.
    static AzureSharedKey::Fields metadataHeaders(const AzureMetadata& metadata)
    {
        AzureSharedKey::Fields headers;
        for (const auto& [name, value] : metadata)
            headers.emplace_back("x-ms-meta-" + name, value);
        return headers;
    }

    azure_blob_client::BlobEndpoint endpoint;
    AzureSharedKey key;
    utils::ITimeSource& time;
    std::chrono::microseconds timeout;
    std::optional<asio::ssl::context> ssl;
    std::string hostHeader;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> workers;
};

// Throws when the endpoint or the certificate file cannot be used.
AzureBlobClient::AzureBlobClient(const AzureBlobStorageConfig& settings, utils::ITimeSource& time, Options options)
    : m_impl(std::make_unique<Impl>(settings, time, std::move(options)))
{
}

// Defined here, where Impl is a complete type, as destroying it requires.
AzureBlobClient::~AzureBlobClient() = default;

std::string AzureBlobClient::endpointText() const
{
    return m_impl->endpointText();
}

// A container that already exists makes the service answer 409, which the caller sees as a failure
// with that code.
std::future<AzureOutcome<>> AzureBlobClient::createContainer(const std::string& container)
{
    return m_impl->simple(bhttp::verb::put, container, std::nullopt, {{"restype", "container"}}, {}, {});
}

// The blob is written by a single request and replaces one of the same name. Metadata is checked
// before anything is queued, so a refusal costs no network traffic.
std::future<AzureOutcome<>> AzureBlobClient::uploadBlockBlob(const std::string& container, const std::string& blob,
                                                             std::string data, const AzureMetadata& metadata)
{
    if (!azure_blob_client::validMetadata(metadata))
        return azure_blob_client::readyFailure<std::monostate>(
            {"invalid", "InvalidMetadata", "Metadata that a header cannot carry"});
    auto headers = Impl::metadataHeaders(metadata);
    headers.emplace_back("x-ms-blob-type", "BlockBlob");
    return m_impl->simple(bhttp::verb::put, container, blob, {}, std::move(headers), std::move(data));
}

// Without deleteSnapshots the service refuses to delete a blob that has snapshots, and the call
// fails.
std::future<AzureOutcome<>> AzureBlobClient::deleteBlob(const std::string& container, const std::string& blob,
                                                        bool deleteSnapshots)
{
    AzureSharedKey::Fields headers;
    if (deleteSnapshots)
        headers.emplace_back("x-ms-delete-snapshots", "include");
    return m_impl->simple(bhttp::verb::delete_, container, blob, {}, std::move(headers), {});
}

// The service replaces the blob's whole metadata with the given set, so names left out are removed
// and an empty set clears it.
std::future<AzureOutcome<>> AzureBlobClient::setBlobMetadata(const std::string& container, const std::string& blob,
                                                             const AzureMetadata& metadata)
{
    if (!azure_blob_client::validMetadata(metadata))
        return azure_blob_client::readyFailure<std::monostate>(
            {"invalid", "InvalidMetadata", "Metadata that a header cannot carry"});
    return m_impl->simple(bhttp::verb::put, container, blob, {{"comp", "metadata"}}, Impl::metadataHeaders(metadata),
                          {});
}

std::future<AzureOutcome<std::string>> AzureBlobClient::downloadBlob(const std::string& container,
                                                                     const std::string& blob)
{
    Impl& impl = *m_impl;
    return impl.submit<std::string>([&impl, container, blob](azure_blob_client::BlobConnection& connection) {
        auto request = impl.makeRequest(bhttp::verb::get, container, &blob, {}, {}, {});
        // Not const, so that the body can be moved into the outcome instead of copied.
        azure_blob_client::BlobReply reply = impl.perform(connection, request, true);
        if (!Impl::succeeded(reply))
            return impl.failure<std::string>(reply);
        AzureOutcome<std::string> outcome;
        outcome.success = true;
        outcome.response = std::move(reply.body);
        return outcome;
    });
}

// Fetches one page of a listing. A marker continues from an earlier page; empty texts and a
// maxResults of 0 or below are left out of the query, which leaves those choices to the service.
std::future<AzureOutcome<AzureBlobPage>> AzureBlobClient::listBlobsSegmented(const std::string& container,
                                                                             const std::string& delimiter,
                                                                             const std::string& marker,
                                                                             const std::string& prefix, int maxResults)
{
    AzureSharedKey::Fields query{{"restype", "container"}, {"comp", "list"}, {"include", "metadata"}};
    if (!delimiter.empty())
        query.emplace_back("delimiter", delimiter);
    if (!marker.empty())
        query.emplace_back("marker", marker);
    if (!prefix.empty())
        query.emplace_back("prefix", prefix);
    if (maxResults > 0)
        query.emplace_back("maxresults", std::to_string(maxResults));
    Impl& impl = *m_impl;
    return impl.submit<AzureBlobPage>(
        [&impl, container, query = std::move(query)](azure_blob_client::BlobConnection& connection) {
            auto request = impl.makeRequest(bhttp::verb::get, container, nullptr, query, {}, {});
            const azure_blob_client::BlobReply reply = impl.perform(connection, request, false);
            if (!Impl::succeeded(reply))
                return impl.failure<AzureBlobPage>(reply);
            AzureOutcome<AzureBlobPage> outcome;
            auto page = parseAzureBlobPage(reply.body);
            // A success status with a body that does not parse is still a failure: the error
            // carries the status, such as 200, with InvalidXmlReply, so it is not mistaken for an
            // empty container.
            if (!page)
            {
                outcome.error = {std::to_string(reply.status), "InvalidXmlReply", "The listing reply is not a listing"};
                return outcome;
            }
            outcome.success = true;
            outcome.response = std::move(*page);
            return outcome;
        });
}

}  // namespace events
