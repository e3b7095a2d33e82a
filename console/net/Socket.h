#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/net/ISocketWrapper.h"

namespace utils
{

// The plain TCP form of ISocketWrapper; it owns its I/O context and runs it on the calling thread.
class Socket : public ISocketWrapper
{
public:
    // A timeout of 0 keeps ISocketWrapper::kDefaultTimeout.
    Socket(std::string host, std::uint16_t port, std::int64_t timeout);
    ~Socket() override;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    std::error_code connect() override;
    bool isSecure() const override { return false; }
    std::error_code write(const std::string& data) override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace utils
