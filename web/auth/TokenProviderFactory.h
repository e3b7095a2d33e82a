#pragma once

#include <functional>
#include <memory>

#include "web/auth/TokenProvider.h"

namespace utils
{
class CredentialsStore;
}
class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace web
{

// Builds the identity server's token provider; the library that holds the identity-server client
// hands one to createTokenProvider.
using IdServerTokenProviderMaker =
    std::function<std::unique_ptr<TokenProvider>(IReporting&, const utils::ConfigurationManager&, utils::ITimeSource&)>;

// True when the configuration asks for logins through an identity server (IdentityServerClient.Enabled).
bool isIdentityServerEnabled(const utils::ConfigurationManager& configuration);

// The process's one token provider: the identity server's when it is enabled, else the server's own
// signer. std::runtime_error when the identity server is enabled and no maker is given.
std::unique_ptr<TokenProvider> createTokenProvider(IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration,
                                                   utils::ITimeSource& time, utils::CredentialsStore* credentials,
                                                   const IdServerTokenProviderMaker& idServerMaker = {});

}  // namespace web
