#include "cloud/telemetry/TQServerConnection.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <streambuf>
#include <string_view>

#include <boost/asio/ssl.hpp>
#include <fmt/format.h>
#include <openssl/ssl.h>

#include "cloud/telemetry/TelemetryTrustStore.h"
#include "cloud/telemetry/TqServerConnectionErrCategory.h"
#include "common/config/ConfigurationManager.h"
#include "common/http/HttpConnectionErrCategory.h"
#include "common/http/HttpRequestBuilder.h"
#include "common/http/ProxySettings.h"
#include "common/http/ReplyLimits.h"
#include "common/http/SslSocket.h"
#include "common/http/UrlEscape.h"
#include "common/reporting/IReporting.h"
#include "common/tls/CertificateStore.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/Pkcs12.h"
#include "common/tls/Rfc2818Wrapper.h"
#include "common/tls/SecurityNotificationHandler.h"
#include "common/utils/TextConversion.h"

namespace telemetry
{

namespace
{

namespace ssl = boost::asio::ssl;

constexpr std::size_t kBodyPiece = 65'536;

// Appends whatever is written to a string that the connection owns.
class AppendingStreamBuffer : public std::streambuf
{
public:
    explicit AppendingStreamBuffer(std::string& target) : m_target(target) {}

protected:
    int_type overflow(int_type character) override
    {
        if (!traits_type::eq_int_type(character, traits_type::eof()))
            m_target.push_back(traits_type::to_char_type(character));
        return traits_type::not_eof(character);
    }

    std::streamsize xsputn(const char* data, std::streamsize count) override
    {
        m_target.append(data, static_cast<std::size_t>(count));
        return count;
    }

private:
    std::string& m_target;
};

// The stream owns its buffer, which writes straight into the request body.
class RequestStream : public std::ostream
{
public:
    explicit RequestStream(std::string& target) : std::ostream(nullptr), m_buffer(target) { rdbuf(&m_buffer); }

private:
    AppendingStreamBuffer m_buffer;
};

ssl::context createContext(IReporting& reporting, utils::ConfigurationManager* configuration)
{
    ssl::context context(ssl::context::tls_client);
    SSL_CTX_set_options(context.native_handle(), SSL_OP_NO_COMPRESSION);
    if (configuration != nullptr)
    {
        cert::applyOpenSslSecurityLevel(context.native_handle(), configuration);
        cert::agentCertificateSubject(configuration, context.native_handle());
    }
    else
    {
        // Without settings there is nothing to say which peers we may trust less: accept the lowest level,
        // and tell the console that security is lowered.
        cert::applyOpenSslSecurityLevel(context.native_handle(), 0, reporting);
    }
    return context;
}

// The server's replies are bounded like every peer's: a header block or a body past these is refused.
http::ReplyLimits replyLimits(const utils::ConfigurationManager* configuration)
{
    const http::ReplyLimits defaults{65'536, 1'048'576};
    return configuration != nullptr ? http::readReplyLimits(*configuration, "Common.TelemetryReplyHeadMaxSize",
                                                            "Common.TelemetryReplyBodyMaxSize", defaults)
                                    : defaults;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "HTTP/1.<digit> <digits> <reason>\r": the status code's digits, or nothing. The reason is at least one
// character, none of them CR or LF. One pass over the line, whatever the peer sent.
std::optional<std::string_view> statusCodeOf(std::string_view line)
{
    constexpr std::string_view prefix = "HTTP/1.";
    if (line.size() < prefix.size() + 1 || line.substr(0, prefix.size()) != prefix || !isDigit(line[prefix.size()]))
        return std::nullopt;
    std::size_t at = prefix.size() + 1;
    if (at >= line.size() || line[at] != ' ')
        return std::nullopt;
    const std::size_t codeStart = ++at;
    while (at < line.size() && isDigit(line[at]))
        ++at;
    if (at == codeStart || at >= line.size() || line[at] != ' ')
        return std::nullopt;
    const std::string_view code = line.substr(codeStart, at - codeStart);
    const std::string_view reason = line.substr(at + 1);
    if (reason.size() < 2 || reason.back() != '\r' ||
        reason.substr(0, reason.size() - 1).find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return code;
}

// "<name> *: +<value>\r" with a name of letters, digits and "-" and a value of at least one character
// without CR or LF; blanks after the colon are not part of the value unless nothing else follows them, when
// the last one is. Nothing for any other line. One pass, whatever the peer sent.
std::optional<std::pair<std::string, std::string>> headerFieldOf(std::string_view line)
{
    if (line.empty() || line.back() != '\r')
        return std::nullopt;
    line.remove_suffix(1);
    std::size_t at = 0;
    while (at < line.size() && (isDigit(line[at]) || line[at] == '-' || (line[at] >= 'a' && line[at] <= 'z') ||
                                (line[at] >= 'A' && line[at] <= 'Z')))
        ++at;
    const std::size_t nameEnd = at;
    if (nameEnd == 0)
        return std::nullopt;
    while (at < line.size() && line[at] == ' ')
        ++at;
    if (at >= line.size() || line[at] != ':')
        return std::nullopt;
    const std::size_t blanksStart = ++at;
    while (at < line.size() && line[at] == ' ')
        ++at;
    const std::size_t blanks = at - blanksStart;
    if (blanks == 0)
        return std::nullopt;
    std::string_view value = line.substr(at);
    if (value.empty())
    {
        if (blanks < 2)
            return std::nullopt;
        value = " ";
    }
    if (value.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return std::make_pair(std::string(line.substr(0, nameEnd)), std::string(value));
}

}  // namespace

struct TQServerConnection::Impl
{
    Impl(IReporting& sink, ServerConnectionSettings connectionSettings, utils::ConfigurationManager* config,
         TelemetryTrustStore* trustStore)
        : reporting(sink),
          context(createContext(reporting, config)),
          configuration(config),
          roots(trustStore),
          settings(std::move(connectionSettings)),
          limits(replyLimits(config)),
          socket(settings.host, settings.port, context, settings.timeout)
    {
        socket.setReplyLimits(limits);
    }

    // "Error while sending request to server at "host:port"" with the error in the usual forms.
    void logStandard(const boost::system::error_code& error)
    {
        reporting.logErrorCodeFormatted(error, Error, "Error while sending request to server at \"{}:{}\"",
                                        settings.host, settings.port);
    }

    IReporting& reporting;
    ssl::context context;
    utils::ConfigurationManager* configuration;
    TelemetryTrustStore* roots;
    ServerConnectionSettings settings;
    http::ReplyLimits limits;
    std::string request;
    std::string reply;
    utils::SslSocket socket;
    // The peer is verified only after initialize; nothing goes out before.
    bool initialized = false;
};

TQServerConnection::TQServerConnection(IReporting& reporting, ServerConnectionSettings settings,
                                       utils::ConfigurationManager* configuration, TelemetryTrustStore* roots)
    : m_impl(std::make_unique<Impl>(reporting, std::move(settings), configuration, roots))
{
}

TQServerConnection::~TQServerConnection() = default;

bool TQServerConnection::initialize(IReporting& reporting, const std::string& host, const std::string& name)
{
    Impl& impl = *m_impl;
    if (checkServerConnectionSettings(impl.settings, false))
    {
        impl.reporting.logErrorCodeFormatted(make_error_code(TqServerConnectionErr::EmptyServerAddress), Error,
                                             "Server configuration is improper, check the config file");
        return false;
    }
    try
    {
        impl.socket.setPeerVerification(utils::Rfc2818Wrapper(reporting, host, name));
        X509_STORE* trusted =
            impl.roots != nullptr
                ? impl.roots->acquire(impl.reporting)
                : cert::buildTrustStoreProviders(utils::toUtf8(impl.settings.certificatePath), impl.reporting)
                      .release();
        SSL_CTX_set_cert_store(impl.context.native_handle(), trusted);
        impl.initialized = true;
        return true;
    }
    catch (const boost::system::system_error& e)
    {
        impl.reporting.logErrorCodeFormatted(e.code(), Error, "Cannot initialize connection to the server");
        return false;
    }
}

std::unique_ptr<std::ostream> TQServerConnection::requestStream()
{
    return std::make_unique<RequestStream>(m_impl->request);
}

std::uint32_t TQServerConnection::methodFlag(const std::string& verb)
{
    if (utils::equalsIgnoringAsciiCase(verb, "put"))
        return http::MethodPut;
    if (utils::equalsIgnoringAsciiCase(verb, "post"))
        return http::MethodPost;
    if (utils::equalsIgnoringAsciiCase(verb, "get"))
        return http::MethodGet;
    if (utils::equalsIgnoringAsciiCase(verb, "delete"))
        return http::MethodDelete;
    return 0x1000000;
}

bool TQServerConnection::send(const std::string& verb, const std::u16string& path)
{
    if (!m_impl->initialized)
        return false;
    const std::string& body = m_impl->request;
    std::size_t position = 0;
    // Pieces of at most 64 KiB; the last one is shorter, so a body of a multiple of the piece size (none
    // included) ends with an empty piece.
    BodyProvider provider = [&body, &position](std::ostringstream& out) {
        const std::size_t count = std::min(kBodyPiece, body.size() - position);
        out.write(body.data() + position, static_cast<std::streamsize>(count));
        out.flush();
        position += count;
        if (out.fail())
            return false;
        return count == kBodyPiece;
    };
    return sendRequest(verb, path, body.size(), provider);
}

bool TQServerConnection::sendRequest(const std::string& verb, const std::u16string& path, std::uint64_t bodySize,
                                     const BodyProvider& bodyProvider)
{
    Impl& impl = *m_impl;
    http::HttpRequestParameters parameters;
    parameters.host = impl.settings.host;
    parameters.port = impl.settings.port;
    parameters.bodySize = static_cast<std::uint32_t>(bodySize);
    parameters.path = utils::escapeUrl(utils::toUtf8(path));
    if (impl.configuration != nullptr)
    {
        parameters.proxy = http::readProxySettings(*impl.configuration, 1);
        if (parameters.proxy.enabled)
            impl.socket.setProxy(parameters.proxy);
    }

    if (auto error = impl.socket.connect())
    {
        impl.logStandard(error);
        return false;
    }
    const std::string head = http::buildHttpRequest(parameters, methodFlag(verb) | http::ContentLength);
    if (auto error = impl.socket.write(head))
    {
        impl.logStandard(error);
        return false;
    }
    for (;;)
    {
        std::ostringstream piece;
        const bool more = bodyProvider(piece);
        if (auto error = impl.socket.write(piece.str()))
        {
            impl.logStandard(error);
            return false;
        }
        if (!more)
            return true;
    }
}

bool TQServerConnection::readReply(TQServerReply& reply)
{
    Impl& impl = *m_impl;
    std::string& buffer = impl.reply;
    buffer.clear();
    const std::int64_t timeout = impl.settings.timeout;
    const std::size_t headLimit = impl.limits.headBytes;

    // A header block that has not ended within its limit fills the buffer without the delimiter.
    const auto headRefused = [&impl](const boost::system::error_code& error) {
        if (error != boost::asio::error::not_found)
            return false;
        impl.logStandard(http::makeErrorCode(http::ReplyHeadTooLarge));
        return true;
    };

    boost::system::error_code error;
    impl.socket.readUntil(buffer, "\r\n", timeout, error, headLimit);
    if (error)
    {
        if (!headRefused(error))
            impl.logStandard(error);
        return false;
    }
    const std::size_t statusEnd = buffer.find('\n');
    const std::string_view statusLine = std::string_view(buffer).substr(0, statusEnd);
    const std::optional<std::string_view> code = statusCodeOf(statusLine);
    int status = 0;
    if (!code || std::from_chars(code->data(), code->data() + code->size(), status).ec != std::errc())
    {
        impl.logStandard(make_error_code(TqServerConnectionErr::InvalidHttpStatus));
        return false;
    }
    reply.status = status;

    // The whole header block, searched from the status line on, so that a reply without fields is complete
    // as soon as its empty line has arrived.
    impl.socket.readUntil(buffer, "\r\n\r\n", timeout, error, headLimit);
    if (error)
    {
        if (!headRefused(error))
            impl.logStandard(error);
        return false;
    }
    std::size_t position = statusEnd + 1;
    while (position < buffer.size())
    {
        const std::size_t lineEnd = buffer.find('\n', position);
        const std::string_view line = std::string_view(buffer).substr(
            position, lineEnd == std::string::npos ? std::string::npos : lineEnd - position);
        position = lineEnd == std::string::npos ? buffer.size() : lineEnd + 1;
        if (line == "\r")
            break;
        if (auto field = headerFieldOf(line))
            reply.headers.push_back(std::move(*field));
    }

    // The body ends when the server closes, the read fails or the timeout closes the socket. One byte past
    // the limit is room enough to tell a body that is too large.
    const std::size_t bodyLimit = impl.limits.bodyBytes;
    std::string body = buffer.substr(position);
    if (body.size() <= bodyLimit)
        impl.socket.readAll(body, timeout, error, bodyLimit + 1);
    if (body.size() > bodyLimit)
    {
        impl.logStandard(http::makeErrorCode(http::ReplyBodyTooLarge));
        return false;
    }
    reply.content = std::move(body);
    reply.setContentLength();
    return true;
}

}  // namespace telemetry
