#include "app/essentials/OpenSslProviderHandler.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "app/essentials/OpenSslProviderHandlerError.h"

namespace application
{

static_assert(OpenSslProviderHandler::kNoLoadConfig == OPENSSL_INIT_NO_LOAD_CONFIG);

OpenSslProviderHandler::OpenSslProviderHandler(CryptoInit cryptoInit)
{
    const int initialised =
        cryptoInit ? cryptoInit(kNoLoadConfig) : ::OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    if (initialised == 0)
        throw utils::OpenSslProviderHandlerError("Failed to load openssl configuration");
    // The TLS library's strings and algorithms; its result is not examined, as a failure here shows up
    // as a failed TLS context later with OpenSSL's own text.
    ::OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

// OpenSSL 3 releases its global state at process exit; cleaning it up earlier would make any later use
// in the same process (a second bundle in the tests, a stand-by server) fail.
OpenSslProviderHandler::~OpenSslProviderHandler() = default;

}  // namespace application
