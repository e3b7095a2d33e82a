#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/system/error_code.hpp>

#include "common/http/ProxySettings.h"
#include "common/http/ReplyLimits.h"

namespace utils
{

// A small blocking client socket for exchanges of one request text and one HTTP response, through an
// HTTP proxy when one is set. Every network step but name resolution is bounded by `timeout`. Results
// are error codes, never exceptions. One exchange per object, one thread at a time.
class ISocketWrapper
{
public:
    static constexpr std::int64_t kDefaultTimeout = 3'000;  // ticks of 100 ns

    virtual ~ISocketWrapper();

    // Connects, through the proxy when one is set and enabled (see viaProxy).
    virtual boost::system::error_code connect() = 0;
    virtual bool isSecure() const = 0;
    // Reads one response (header block and, when Content-Length says so, its body) and appends it. A
    // response past the reply limits ends the read with ReplyHeadTooLarge or ReplyBodyTooLarge
    // (http::HttpConnectionErr).
    virtual boost::system::error_code readResponse(std::string& response) = 0;
    // Sends every byte.
    virtual boost::system::error_code write(const std::string& data) = 0;

    // Kept and used by connect when it is enabled.
    void setProxy(const http::ProxySettings& proxy);
    // Bounds every response read from now on, a proxy's included; the defaults until then.
    void setReplyLimits(const http::ReplyLimits& limits) noexcept { m_replyLimits = limits; }
    const http::ReplyLimits& replyLimits() const noexcept { return m_replyLimits; }
    // After connect: the connection went to the proxy.
    bool viaProxy() const noexcept { return m_viaProxy; }

    const std::string& host() const noexcept { return m_host; }
    std::uint16_t port() const noexcept { return m_port; }
    std::int64_t timeout() const noexcept { return m_timeout; }

protected:
    // timeout in ticks of 100 ns; 0 keeps the default.
    ISocketWrapper(std::string host, std::uint16_t port, std::int64_t timeout);

    std::int64_t m_timeout;
    std::string m_host;
    std::uint16_t m_port;
    std::optional<http::ProxySettings> m_proxy;
    http::ReplyLimits m_replyLimits;
    bool m_viaProxy = false;
};

}  // namespace utils
