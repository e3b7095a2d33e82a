#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string_view>

#include "common/http/ISocketWrapper.h"

namespace boost::asio::ssl
{
class context;
}

namespace utils
{

class Rfc2818Wrapper;

// The TLS form of the blocking client socket: through a proxy it opens a CONNECT tunnel before the
// handshake. The TLS context is the caller's (verification, trusted roots, security level) and must
// outlive the socket.
class SslSocket : public ISocketWrapper
{
public:
    SslSocket(std::string host, std::uint16_t port, boost::asio::ssl::context& context, std::int64_t timeout);
    ~SslSocket() override;

    boost::system::error_code connect() override;
    bool isSecure() const override { return true; }
    boost::system::error_code readResponse(std::string& response) override;
    boost::system::error_code write(const std::string& data) override;

    // Requires peer verification on this connection with the wrapper as its callback (the wrapper is
    // copied), leaving the shared context as it is.
    void setPeerVerification(const Rfc2818Wrapper& verification);

    // Timed reads of the TLS stream, appending to `buffer`: until the buffer holds `delimiter`, or until
    // the stream ends. A read cut by the timeout closes the socket and gives timed_out. Returns the
    // bytes the read added. The buffer never grows past maxSize: readUntil then ends with not_found
    // (boost::asio::error::misc), readAll without an error at that size.
    std::size_t readUntil(std::string& buffer, std::string_view delimiter, std::int64_t timeout,
                          boost::system::error_code& error,
                          std::size_t maxSize = std::numeric_limits<std::size_t>::max());
    std::size_t readAll(std::string& buffer, std::int64_t timeout, boost::system::error_code& error,
                        std::size_t maxSize = std::numeric_limits<std::size_t>::max());

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace utils
