#pragma once

#include <memory>

#include "common/http/ISocketWrapper.h"

namespace utils
{

// The plain TCP form of the blocking client socket.
class Socket : public ISocketWrapper
{
public:
    Socket(std::string host, std::uint16_t port, std::int64_t timeout);
    ~Socket() override;

    boost::system::error_code connect() override;
    bool isSecure() const override { return false; }
    boost::system::error_code readResponse(std::string& response) override;
    boost::system::error_code write(const std::string& data) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace utils
