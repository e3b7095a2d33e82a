#pragma once

// A TLS server on 127.0.0.1 that presents a leaf certificate and its chain, and the certificate data a
// client receives from it in the handshake, in the console library's record form.

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <openssl/ssl.h>

#include "tests/console/legacy/TestCertificates.h"

namespace vqtest
{

inline std::string chainSeenOverTls(const TestCertificate& leaf, const std::vector<X509*>& chain)
{
    namespace asio = boost::asio;
    namespace ssl = boost::asio::ssl;
    using tcp = asio::ip::tcp;

    asio::io_context serverIo;
    tcp::acceptor acceptor(serverIo, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    ssl::context serverContext(ssl::context::tls_server);
    if (SSL_CTX_use_certificate(serverContext.native_handle(), leaf.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(serverContext.native_handle(), leaf.key.get()) != 1)
        throw std::runtime_error("the test server cannot use its certificate");
    for (X509* certificate : chain)
        SSL_CTX_add1_chain_cert(serverContext.native_handle(), certificate);

    std::thread server([&] {
        tcp::socket socket(serverIo);
        boost::system::error_code error;
        acceptor.accept(socket, error);
        if (error)
            return;
        ssl::stream<tcp::socket&> stream(socket, serverContext);
        stream.handshake(ssl::stream_base::server, error);
        socket.close(error);
    });

    // The client only collects what it was shown; judging it is the validator's part.
    asio::io_context clientIo;
    ssl::context clientContext(ssl::context::tls_client);
    clientContext.set_verify_mode(ssl::verify_none);
    ssl::stream<tcp::socket> client(clientIo, clientContext);
    boost::system::error_code error;
    client.next_layer().connect(acceptor.local_endpoint(), error);
    if (!error)
        client.handshake(ssl::stream_base::client, error);
    std::vector<X509*> received;
    if (!error)
        if (const STACK_OF(X509)* peerChain = SSL_get_peer_cert_chain(client.native_handle()))
            for (int index = 0; index < sk_X509_num(peerChain); ++index)
                received.push_back(sk_X509_value(peerChain, index));
    std::string data = received.empty() ? std::string() : certificateData(received);
    client.next_layer().close(error);
    server.join();
    if (data.empty())
        throw std::runtime_error("no certificate came over TLS: " + error.message());
    return data;
}

}  // namespace vqtest
