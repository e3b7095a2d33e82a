#pragma once

#include <cstdint>
#include <functional>

namespace application
{

// The process's OpenSSL set-up for as long as the server objects live. OpenSSL's configuration file is
// not read: what the server needs of TLS comes from its own settings.
class OpenSslProviderHandler
{
public:
    // Gets OPENSSL_init_crypto's option flags and answers its result; tests pass a failing one.
    using CryptoInit = std::function<int(std::uint64_t options)>;

    // Throws utils::OpenSslProviderHandlerError when OpenSSL's crypto library cannot be initialised.
    explicit OpenSslProviderHandler(CryptoInit cryptoInit = {});
    ~OpenSslProviderHandler();
    OpenSslProviderHandler(const OpenSslProviderHandler&) = delete;
    OpenSslProviderHandler& operator=(const OpenSslProviderHandler&) = delete;

    static constexpr std::uint64_t kNoLoadConfig = 0x80;
};

}  // namespace application
