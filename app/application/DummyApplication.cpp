#include "app/application/DummyApplication.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "app/application/Configuration.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/tls/Pkcs12.h"

namespace application
{

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace
{

// One TLS connection: handshake, then requests one after another until the peer closes.
class Session : public std::enable_shared_from_this<Session>
{
public:
    using PageReader = std::function<std::optional<std::string>()>;

    Session(tcp::socket socket, asio::ssl::context& context, const PageReader& page, std::uint64_t bodyLimit)
        : m_stream(std::move(socket), context), m_page(page), m_bodyLimit(bodyLimit)
    {
    }

    void run()
    {
        m_stream.async_handshake(asio::ssl::stream_base::server,
                                 [self = shared_from_this()](beast::error_code error) {
                                     if (!error)
                                         self->read();
                                 });
    }

private:
    void read()
    {
        m_request = {};
        m_parser.emplace();
        m_parser->body_limit(m_bodyLimit);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (!error)
                                 self->respond();
                         });
    }

    void respond()
    {
        m_request = m_parser->release();
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(m_request.version());
        response->keep_alive(m_request.keep_alive());
        const auto method = m_request.method();
        std::optional<std::string> page;
        if (method == http::verb::get || method == http::verb::post)
            page = m_page();
        if (page) {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/html");
            response->body() = std::move(*page);
        }
        else {
            response->result(http::status::not_found);
        }
        response->prepare_payload();
        http::async_write(m_stream, *response,
                          [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                              if (!error && response->keep_alive())
                                  self->read();
                          });
    }

    beast::ssl_stream<beast::tcp_stream> m_stream;
    const PageReader& m_page;
    std::uint64_t m_bodyLimit;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::request<http::string_body> m_request;
};

}  // namespace

class DummyApplication::Impl
{
public:
    Impl(IReporting& reporting, const ConfigurationManager& configuration, std::string pageName)
        : m_reporting(reporting), m_context(asio::ssl::context::tls_server), m_acceptor(m_io)
    {
        const Configuration snapshot = Configuration::load(configuration);
        m_settings = snapshot.webConsoleListener;
        const std::filesystem::path page = std::filesystem::path(snapshot.webRoot) / pageName;
        // The page is read at each request, as the file handler serves it.
        m_page = [page]() -> std::optional<std::string> {
            std::ifstream in(page, std::ios::binary);
            if (!in)
                return std::nullopt;
            return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        try {
            const std::string certificate = m_settings.certificate.content();
            cert::useCertificateFromPkcs12(m_context.native_handle(), certificate, m_settings.certificatePassword,
                                           true);
            applyOpenSslSecurityLevel(m_context.native_handle(), &configuration);
            if (SSL_CTX_set_cipher_list(m_context.native_handle(), m_settings.cipherList.c_str()) != 1)
                throw std::runtime_error("No usable cipher in " + m_settings.cipherList);

            const tcp::endpoint endpoint(tcp::v6(), m_settings.port);
            m_acceptor.open(endpoint.protocol());
            m_acceptor.set_option(asio::ip::v6_only(false));
            m_acceptor.set_option(asio::socket_base::reuse_address(true));
            m_acceptor.bind(endpoint);
            m_acceptor.listen();
            m_port = m_acceptor.local_endpoint().port();
            accept();

            const unsigned int threads = std::max(1u, m_settings.threadCount ? m_settings.threadCount() : 1u);
            for (unsigned int i = 0; i < threads; ++i)
                m_threads.emplace_back([this] { runLoop(); });
        }
        catch (const std::exception& e) {
            m_reporting.errorWithException(e, "Cannot start dummy server");
            stop();
        }
    }

    ~Impl() { stop(); }

    void stop()
    {
        std::lock_guard lock(m_stopMutex);
        m_io.stop();
        for (auto& thread : m_threads)
            if (thread.joinable())
                thread.join();
        m_threads.clear();
        // No thread runs the loop any more, so the acceptor may be closed here.
        beast::error_code ignored;
        m_acceptor.close(ignored);
        m_port = 0;
    }

    std::uint16_t port() const { return m_port; }

private:
    void accept()
    {
        m_acceptor.async_accept(asio::make_strand(m_io), [this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted || !m_acceptor.is_open())
                return;
            if (!error)
                std::make_shared<Session>(std::move(socket), m_context, m_page, m_settings.requestBufferLimit)
                    ->run();
            accept();
        });
    }

    void runLoop()
    {
        // No exception leaves a worker thread: a failing handler is logged and the loop goes on.
        for (;;) {
            try {
                m_io.run();
                return;
            }
            catch (const std::exception& e) {
                m_reporting.errorWithException(e, "Dummy server request failed");
            }
        }
    }

    IReporting& m_reporting;
    SecureListenerSettings m_settings;
    Session::PageReader m_page;
    // The context outlives the loop, whose queued handlers still hold TLS streams over it.
    asio::ssl::context m_context;
    asio::io_context m_io;
    tcp::acceptor m_acceptor;
    std::vector<std::thread> m_threads;
    std::mutex m_stopMutex;
    std::atomic<std::uint16_t> m_port{0};
};

DummyApplication::DummyApplication(IReporting& reporting, const ConfigurationManager& configuration,
                                   std::string pageName)
    : m_impl(std::make_unique<Impl>(reporting, configuration, std::move(pageName)))
{
}

DummyApplication::~DummyApplication() = default;

void DummyApplication::stop()
{
    m_impl->stop();
}

std::uint16_t DummyApplication::port() const
{
    return m_impl->port();
}

}  // namespace application
