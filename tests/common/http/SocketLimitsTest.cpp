#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "common/http/Socket.h"
#include "common/http/SslSocket.h"

namespace asio = boost::asio;
using asio::ip::tcp;

namespace
{

// 100 ms in 100-ns ticks: long enough for any step on 127.0.0.1 that can complete, short enough for
// steps that never will.
constexpr std::int64_t kShortLimit = 1'000'000;

// Listens on 127.0.0.1 and never accepts: the kernel completes TCP connects, nobody reads or speaks.
struct SilentListener
{
    asio::io_context io;
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
};

std::uint16_t refusedPort()
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = acceptor.local_endpoint().port();
    acceptor.close();
    return port;
}

}  // namespace

TEST(Socket, StepsEndWithTheirErrorCodes)
{
    asio::ssl::context client(asio::ssl::context::tls_client);
    {
        utils::Socket plain("127.0.0.1", refusedPort(), kShortLimit);
        EXPECT_EQ(plain.connect(), std::errc::connection_refused);
        utils::SslSocket secure("127.0.0.1", refusedPort(), client, kShortLimit);
        EXPECT_EQ(secure.connect(), std::errc::connection_refused);
    }

    // A handshake the peer never answers ends at the limit as a time-out.
    SilentListener listener;
    utils::SslSocket secure("127.0.0.1", listener.port(), client, kShortLimit);
    EXPECT_EQ(secure.connect(), std::errc::timed_out);

    // A send the peer never reads fills the buffers and is cancelled at the limit.
    utils::Socket plain("127.0.0.1", listener.port(), kShortLimit);
    ASSERT_FALSE(plain.connect());
    EXPECT_EQ(plain.write(std::string(64 * 1024 * 1024, 'x')), std::errc::operation_canceled);
    EXPECT_FALSE(plain.isSecure());
    EXPECT_TRUE(secure.isSecure());
}

TEST(SslSocket, NamesTheServerOnlyForHostNames)
{
    // A TLS server whose certificate is never checked here: the client context verifies nothing, the
    // server only notes the name the client asked for.
    for (const auto& [host, expected] : {std::pair<std::string, std::string>{"localhost", "localhost"},
                                         std::pair<std::string, std::string>{"127.0.0.1", ""}})
    {
        SCOPED_TRACE(host);
        asio::io_context io;
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        asio::ssl::context server(asio::ssl::context::tls_server);
        // The server needs some certificate: a throwaway one made in memory.
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
        X509_set_issuer_name(certificate, X509_get_subject_name(certificate));
        X509_sign(certificate, key, EVP_sha256());
        SSL_CTX_use_certificate(server.native_handle(), certificate);
        SSL_CTX_use_PrivateKey(server.native_handle(), key);
        X509_free(certificate);
        EVP_PKEY_free(key);

        std::promise<std::string> seen;
        std::thread peer([&] {
            tcp::socket socket(io);
            acceptor.accept(socket);
            asio::ssl::stream<tcp::socket&> stream(socket, server);
            boost::system::error_code code;
            stream.handshake(asio::ssl::stream_base::server, code);
            const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
            seen.set_value(code ? "handshake failed: " + code.message() : std::string(name ? name : ""));
            stream.shutdown(code);
        });

        asio::ssl::context client(asio::ssl::context::tls_client);
        client.set_verify_mode(asio::ssl::verify_none);
        {
            utils::SslSocket socket(host, acceptor.local_endpoint().port(), client, 50'000'000);
            EXPECT_FALSE(socket.connect());
        }
        EXPECT_EQ(seen.get_future().get(), expected);
        peer.join();
    }
}

// A peer that keeps reading, a little at a time, completes the write's chunks one after another right up
// to the bound: the write must still end there instead of going on chunk after chunk.
TEST(Socket, AWriteToASlowReaderEndsAtTheBound)
{
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> received{0};
    std::thread peer([&] {
        tcp::socket socket(io);
        acceptor.accept(socket);
        std::array<char, 4096> chunk{};
        boost::system::error_code error;
        while (!stop && !error)
        {
            received += socket.read_some(asio::buffer(chunk), error);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    constexpr std::size_t kSize = 256 * 1024 * 1024;
    {
        utils::Socket plain("127.0.0.1", acceptor.local_endpoint().port(), kShortLimit);
        ASSERT_FALSE(plain.connect());
        EXPECT_EQ(plain.write(std::string(kSize, 'x')), std::errc::operation_canceled);
    }
    stop = true;
    peer.join();
    EXPECT_LT(received.load(), kSize);
}
