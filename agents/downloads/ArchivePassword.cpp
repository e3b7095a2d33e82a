#include "agents/downloads/ArchivePassword.h"

#include <openssl/rand.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"

namespace agents
{

namespace
{

// Letters and digits only: agents hand the password to archivers whose command lines and formats may
// treat other characters specially. 24 of them carry about 143 bits.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kMadeLength = 24;

std::string madePassword()
{
    // Bytes past the last whole multiple of the alphabet are drawn again, so every character is equally likely.
    constexpr unsigned kUsable = 256 - 256 % kAlphabet.size();
    std::string password;
    while (password.size() < kMadeLength)
    {
        std::array<unsigned char, 32> bytes{};
        if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
            throw std::runtime_error("Cannot make the downloads' archive password: no random bytes");
        for (unsigned char byte : bytes)
            if (byte < kUsable && password.size() < kMadeLength)
                password.push_back(kAlphabet[byte % kAlphabet.size()]);
    }
    return password;
}

}  // namespace

std::string loadArchivePassword(const utils::ConfigurationManager& configuration, CredentialsStore& credentials,
                                IReporting& reporting)
{
    std::string user;
    std::string secret;
    if (readCredentialsFromConfiguration(&configuration, CredentialKind::DownloadArchivePassword, user, secret) &&
        !secret.empty())
        return secret;
    if (credentials.read(CredentialKind::DownloadArchivePassword, user, secret,
                         utils::ConfigurationManager::Role::Server) &&
        !secret.empty())
        return secret;

    secret = madePassword();
    if (!credentials.write(CredentialKind::DownloadArchivePassword, std::nullopt, secret,
                           utils::ConfigurationManager::Role::Server))
        reporting.error("The downloads' archive password cannot be kept in the credential store: this run uses one "
                        "of its own, and archives uploaded before a restart keep the password they were given");
    return secret;
}

}  // namespace agents
