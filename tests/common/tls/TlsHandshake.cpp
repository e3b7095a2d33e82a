/*
 * Runs one TLS handshake as client or as server on the loopback address and returns its error
 * text, empty on success. Each function lets the caller prepare the context, queues asynchronous
 * steps that start one another, and runs them for at most 20 seconds.
 */
#include "TlsHandshake.h"

#include <chrono>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

namespace vqtest
{

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::string clientHandshake(unsigned short port, const std::function<void(boost::asio::ssl::context&)>& setup,
                            const std::string& serverName)
{
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    // The context must be ready before the stream is built, because the SSL object copies its
    // settings from the context at that moment.
    setup(context);
    asio::ssl::stream<tcp::socket> stream(io, context);
    // This only sends the server name to the peer; it does not compare it with the certificate.
    SSL_set_tlsext_host_name(stream.native_handle(), serverName.c_str());

    // This text stays in place when no handler runs before the time is up.
    std::string result = "timed out";
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    stream.next_layer().async_connect(endpoint, [&](const boost::system::error_code& error) {
        if (error)
        {
            result = error.message();
            return;
        }
        stream.async_handshake(asio::ssl::stream_base::client,
                               [&](const boost::system::error_code& error) { result = error ? error.message() : ""; });
    });
    io.run_for(std::chrono::seconds(20));
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
    return result;
}

std::string serverHandshake(unsigned short port, const std::function<void(boost::asio::ssl::context&)>& setup,
                            const std::function<void()>& peer)
{
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_server);
    setup(context);
    // The port listens from here on, so a peer started below can connect before the accept handler
    // runs.
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::ssl::stream<tcp::socket> stream(io, context);

    std::string result = "timed out";
    // Declared outside the handlers because the pending read still uses it after they have
    // returned.
    char drain[256];
    acceptor.async_accept(stream.next_layer(), [&](const boost::system::error_code& error) {
        if (error)
        {
            result = error.message();
            return;
        }
        stream.async_handshake(asio::ssl::stream_base::server, [&](const boost::system::error_code& error) {
            result = error ? error.message() : "";
            if (error)
                return;
            // Keep the connection until the peer leaves, so that it ends cleanly and not by our close.
            stream.async_read_some(asio::buffer(drain), [](const boost::system::error_code&, std::size_t) {});
        });
    });
    std::thread client(peer);
    io.run_for(std::chrono::seconds(20));
    boost::system::error_code ignored;
    // Closing first frees a peer that still waits on the connection, so the join below can finish.
    stream.next_layer().close(ignored);
    client.join();
    return result;
}

}  // namespace vqtest
