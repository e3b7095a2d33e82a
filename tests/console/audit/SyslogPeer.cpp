#include "SyslogPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/streambuf.hpp>
#include <gtest/gtest.h>

namespace syslogtest
{

namespace asio = boost::asio;
using asio::ip::tcp;

struct LineServer::Impl
{
    Options options;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::unique_ptr<asio::ssl::context> tls;

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t accepted = 0;
    std::vector<Connection> ended;

    void finish(Connection connection)
    {
        std::lock_guard lock(mutex);
        ended.push_back(std::move(connection));
        changed.notify_all();
    }

    // Reads lines until the peer stops, the stream fails or the reset point comes.
    template <typename Stream>
    void readLines(Stream& stream, tcp::socket& socket, Connection& connection)
    {
        asio::streambuf buffer;
        boost::system::error_code code;
        while (true)
        {
            const std::size_t n = asio::read_until(stream, buffer, '\n', code);
            if (code)
                break;
            std::string line(asio::buffers_begin(buffer.data()), asio::buffers_begin(buffer.data()) + n);
            buffer.consume(n);
            connection.lines.push_back(std::move(line));
            if (options.resetAfterLines != 0 && connection.lines.size() == options.resetAfterLines)
            {
                socket.set_option(asio::socket_base::linger(true, 0), code);
                break;
            }
        }
        socket.close(code);
    }

    void serve(tcp::socket socket)
    {
        Connection connection;
        if (tls)
        {
            asio::ssl::stream<tcp::socket&> stream(socket, *tls);
            boost::system::error_code code;
            stream.handshake(asio::ssl::stream_base::server, code);
            if (code)
            {
                connection.handshakeFailed = true;
                socket.close(code);
            }
            else
                readLines(stream, socket, connection);
        }
        else
            readLines(socket, socket, connection);
        finish(std::move(connection));
    }

    // One connection at a time is all the writer ever opens.
    void run()
    {
        while (true)
        {
            boost::system::error_code code;
            tcp::socket socket(io);
            acceptor.accept(socket, code);
            if (code)
                return;
            {
                std::lock_guard lock(mutex);
                ++accepted;
            }
            serve(std::move(socket));
        }
    }
};

LineServer::LineServer(Options options) : m_impl(std::make_unique<Impl>())
{
    m_impl->options = std::move(options);
    if (!m_impl->options.certificateFile.empty())
    {
        m_impl->tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
        m_impl->tls->use_certificate_chain_file(m_impl->options.certificateFile);
        m_impl->tls->use_private_key_file(m_impl->options.keyFile, asio::ssl::context::pem);
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    m_impl->acceptor.open(endpoint.protocol());
    m_impl->acceptor.bind(endpoint);
    m_impl->acceptor.listen();
    m_port = m_impl->acceptor.local_endpoint().port();
    m_thread = std::thread([impl = m_impl.get()] { impl->run(); });
}

LineServer::~LineServer()
{
    // shutdown() wakes the blocking accept; closing the descriptor under it would not.
    ::shutdown(m_impl->acceptor.native_handle(), SHUT_RDWR);
    m_thread.join();
}

std::vector<LineServer::Connection> LineServer::endedConnections(std::size_t count)
{
    std::unique_lock lock(m_impl->mutex);
    m_impl->changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_impl->ended.size() >= count; });
    return m_impl->ended;
}

std::size_t LineServer::acceptedCount()
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->accepted;
}

RefusingPort::RefusingPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
    EXPECT_NE(m_port, 0);
}

RefusingPort::~RefusingPort()
{
    ::close(m_fd);
}

TestCertificates::TestCertificates()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vq-syslog-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed";
    m_dir = pattern;
    {
        std::ofstream ext(path("ca.ext"));
        ext << "basicConstraints=critical,CA:true\nkeyUsage=critical,keyCertSign,cRLSign\n"
               "subjectKeyIdentifier=hash\n";
    }
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.csr "
        "-subj '/CN=Syslog Test CA'");
    run("openssl x509 -req -in ca.csr -signkey ca.key -days 2 -sha256 -extfile ca.ext -out ca.pem");
}

TestCertificates::~TestCertificates()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void TestCertificates::makeServer(const std::string& name, const std::string& altNames)
{
    {
        std::ofstream ext(path(name + ".ext"));
        ext << "basicConstraints=CA:false\nsubjectAltName=" << altNames << "\n";
    }
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " +
        name + ".csr -subj '/CN=" + name + "'");
    run("openssl x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -sha256 -extfile " +
        name + ".ext -out " + name + ".pem");
}

std::string TestCertificates::read(const std::string& file) const
{
    std::ifstream stream(path(file), std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

void TestCertificates::run(const std::string& command) const
{
    const std::string full = "cd '" + m_dir.string() + "' && " + command + " 2>&1";
    std::string output;
    if (std::FILE* pipe = ::popen(full.c_str(), "r"))
    {
        std::array<char, 4096> buffer;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            output.append(buffer.data(), n);
        ASSERT_EQ(::pclose(pipe), 0) << command << "\n" << output;
    }
    else
        ADD_FAILURE() << "cannot run " << command;
}

}  // namespace syslogtest
