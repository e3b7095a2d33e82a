#pragma once

#include <cstdint>

#include "corelib/runtime/Sockets.h"

namespace corelib_test
{

// A socket of the runtime connected to a listener on 127.0.0.1; -1 while nothing listens there.
inline int connectLocal(std::uint16_t port)
{
    corelib::SocketAddress* target =
        corelib::sockResolve(u"127.0.0.1", port, corelib::kResolveStream | corelib::kResolveNumeric);
    const int socket = corelib::sockOpen(target);
    const bool connected = socket >= 0 && corelib::sockConnect(socket, target) == 0;
    corelib::sockAddressListFree(target);
    if (!connected && socket >= 0)
        corelib::sockClose(socket);
    return connected ? socket : -1;
}

}  // namespace corelib_test
