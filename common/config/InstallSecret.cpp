#include "common/config/InstallSecret.h"

#include <openssl/rand.h>

#include <array>
#include <optional>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"

namespace utils
{
namespace install_secret_detail
{

// Letters and digits only: such secrets end up as archive passwords that other tools' command lines and
// formats read, where other characters may mean something. 24 of them carry about 143 bits.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kMadeLength = 24;

}  // namespace install_secret_detail

std::string makeRandomSecret()
{
    using install_secret_detail::kAlphabet;
    // Bytes past the last whole multiple of the alphabet are drawn again, so every character is equally likely.
    constexpr unsigned kUsable = 256 - 256 % kAlphabet.size();
    std::string secret;
    while (secret.size() < install_secret_detail::kMadeLength)
    {
        std::array<unsigned char, 32> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
            throw std::runtime_error("Cannot make a secret: no random bytes");
        for (unsigned char byte : bytes)
            if (byte < kUsable && secret.size() < install_secret_detail::kMadeLength)
                secret.push_back(kAlphabet[byte % kAlphabet.size()]);
    }
    return secret;
}

std::string loadInstallSecret(const ConfigurationManager& configuration, CredentialsStore& credentials,
                              CredentialKind kind, IReporting& reporting, std::string_view unkeptMessage)
{
    std::string user;
    std::string secret;
    if (readCredentialsFromConfiguration(&configuration, kind, user, secret) && !secret.empty())
        return secret;
    if (credentials.read(kind, user, secret, ConfigurationManager::Role::Server) && !secret.empty())
        return secret;

    secret = makeRandomSecret();
    if (!credentials.write(kind, std::nullopt, secret, ConfigurationManager::Role::Server))
        reporting.error("{}", unkeptMessage);
    return secret;
}

}  // namespace utils
