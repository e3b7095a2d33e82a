/*
 * Turns OpenSSL's per-thread error queue into an exception or a text. Both functions take the
 * oldest entry, then drop the rest so that later calls do not report stale errors.
 */
#include "common/tls/OpenSslError.h"

#include <cerrno>
#include <string>

#include <boost/asio/ssl/error.hpp>
#include <boost/system/system_error.hpp>
#include <openssl/err.h>

namespace cert
{

void throwOpenSslError(std::string_view what)
{
    // Saved first, since the calls below may change errno.
    const int savedErrno = errno;
    const unsigned long earliest = ERR_get_error();
    ERR_clear_error();
    if (earliest != 0)
        throw boost::system::system_error(
            boost::system::error_code(static_cast<int>(earliest), boost::asio::error::get_ssl_category()),
            std::string(what));
    throw boost::system::system_error(boost::system::error_code(savedErrno, boost::system::system_category()),
                                      std::string(what));
}

std::string takeOpenSslErrorText()
{
    const unsigned long earliest = ERR_get_error();
    ERR_clear_error();
    if (earliest == 0)
        return {};
    char buffer[256] = {};
    ERR_error_string_n(earliest, buffer, sizeof buffer);
    return buffer;
}

}  // namespace cert
