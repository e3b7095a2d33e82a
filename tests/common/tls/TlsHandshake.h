#pragma once

#include <functional>
#include <string>

namespace boost::asio::ssl
{
class context;
}

namespace vqtest
{

// Connects to 127.0.0.1:port with a TLS client context prepared by `setup` and runs the handshake,
// bounded in time. Returns an empty text on success, else the error.
std::string clientHandshake(unsigned short port, const std::function<void(boost::asio::ssl::context&)>& setup,
                            const std::string& serverName = "localhost");

// Accepts one connection on 127.0.0.1:port with a TLS server context prepared by `setup`, while `peer`
// (run on another thread once the port listens) connects; returns the handshake's error text.
std::string serverHandshake(unsigned short port, const std::function<void(boost::asio::ssl::context&)>& setup,
                            const std::function<void()>& peer);

}  // namespace vqtest
