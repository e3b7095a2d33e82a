#pragma once

#include <cstdint>
#include <string>

#include "corelib/runtime/HttpTransport.h"

namespace corelib_test
{

// A plain http peer of the test on 127.0.0.1: the transport reaches it only when plain http is allowed.
inline corelib::TransportTarget plainTarget(std::uint32_t port, const std::string& path)
{
    corelib::TransportTarget target;
    target.host = "127.0.0.1";
    target.port = port;
    target.path = path;
    target.https = false;
    target.allowPlainHttp = true;
    return target;
}

}  // namespace corelib_test
