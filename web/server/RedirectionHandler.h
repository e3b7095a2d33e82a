#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

// Sends every GET of the plain-HTTP port to the same resource over HTTPS on the secure web port.
class RedirectionHandler
{
public:
    // publicHostname (Server.PublicHostname) names the server when the request's host cannot: empty for none.
    explicit RedirectionHandler(std::uint16_t securePort, std::string publicHostname = {})
        : m_securePort(securePort), m_publicHostname(std::move(publicHostname))
    {
    }

    // 301 with "Location" https://<host>[:port]<uri as received>; the host is the leading run of letters,
    // digits, "." and "-" of the "Host" header. A bracketed IPv6 literal, or a header that names no host, gives
    // the public host name instead; without one the literal is kept, and a header naming no host gets the
    // stock 400. Stock 404 without a "Host" header.
    HttpReply redirect(const HttpRequest& request, HttpRequestBodyView body) const;

    std::uint16_t securePort() const { return m_securePort; }

private:
    std::uint16_t m_securePort;
    std::string m_publicHostname;
};

}  // namespace web
