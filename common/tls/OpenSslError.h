#pragma once

#include <string>
#include <string_view>

namespace cert
{

// Throws boost::system::system_error carrying the earliest error in OpenSSL's queue (TLS category), or
// errno (system category) when OpenSSL queued none. The queue is emptied.
[[noreturn]] void throwOpenSslError(std::string_view what);

// OpenSSL's text for the earliest queued error, the queue emptied; empty when none is queued.
std::string takeOpenSslErrorText();

}  // namespace cert
