#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/net/ISocketWrapper.h"

namespace boost::asio::ssl
{
class context;
}

namespace utils
{

// The TLS form of ISocketWrapper. Verification mode, trusted roots, the verify callback and the security
// level are the caller's settings on `context`, which must outlive the socket.
class SslSocket : public ISocketWrapper
{
public:
    // A timeout of 0 keeps ISocketWrapper::kDefaultTimeout.
    SslSocket(std::string host, std::uint16_t port, boost::asio::ssl::context& context, std::int64_t timeout);
    ~SslSocket() override;
    SslSocket(const SslSocket&) = delete;
    SslSocket& operator=(const SslSocket&) = delete;

    std::error_code connect() override;
    bool isSecure() const override { return true; }
    std::error_code write(const std::string& data) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace utils
