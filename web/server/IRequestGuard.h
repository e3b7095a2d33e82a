#pragma once

#include <string>
#include <vector>

namespace web
{
struct HttpRequest;
}  // namespace web

namespace web
{

// What a connection knows of its peer when a guard looks at one of its requests.
struct RequestPeer
{
    std::string address;
    // The names of the client certificate the TLS handshake verified (cert::holderNames); empty on a
    // plain connection or without a client certificate.
    std::vector<std::string> certificateNames;
};

// A listener-wide check between matching a route and running it: what the request claims against what
// its connection proved. One guard serves every route of its listener, WebSocket routes included, so no
// handler can be left out of it.
class IRequestGuard
{
public:
    virtual ~IRequestGuard() = default;

    // Whether the request may go on; the connection answers a refused one 403 without reading its body.
    // Called on the connection's strand, after the route matched (its arguments are in the request), on
    // any of the listener's threads at once.
    virtual bool admits(const HttpRequest& request, const RequestPeer& peer) = 0;
};

}  // namespace web
