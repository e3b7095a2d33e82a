#pragma once

#include <cstdint>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

// Sends every GET of the plain-HTTP port to the same resource over HTTPS on the secure web port.
class RedirectionHandler
{
public:
    explicit RedirectionHandler(std::uint16_t securePort) : m_securePort(securePort) {}

    // 301 with "Location" https://<host>[:port]<uri as received>; the host is the leading run of letters,
    // digits, "." and "-" of the "Host" header, or a bracketed IPv6 literal. Stock 404 without a "Host"
    // header, stock 400 when it names no host.
    HttpReply redirect(const HttpRequest& request, HttpRequestBodyView body) const;

    std::uint16_t securePort() const { return m_securePort; }

private:
    std::uint16_t m_securePort;
};

}  // namespace web
