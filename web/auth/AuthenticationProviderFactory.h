#pragma once

#include <functional>
#include <memory>

#include "web/auth/AuthenticationProvider.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace web
{

class TokenProvider;

using AuthenticationProviderMaker = std::function<std::unique_ptr<AuthenticationProvider>(
    IReporting&, TokenProvider&, utils::ITimeSource&, const utils::ConfigurationManager&)>;

// The providers that live in other libraries, each given by the part of the application that owns
// what it needs.
struct AuthenticationProviderMakers
{
    // Logins through the identity server.
    AuthenticationProviderMaker identityServer;
    // Logins checked by the management console; given only when its connector exists.
    AuthenticationProviderMaker console;
};

// The process's one authentication provider: the identity server's when IdentityServerClient.Enabled is
// set, else the management console's when its maker is given, else the MockUsers section's.
// std::runtime_error when the identity server is enabled and no maker is given, or a setting is unusable.
std::unique_ptr<AuthenticationProvider> createAuthenticationProvider(IReporting& reporting,
                                                                     TokenProvider& tokenProvider,
                                                                     utils::ITimeSource& time,
                                                                     const utils::ConfigurationManager& configuration,
                                                                     const AuthenticationProviderMakers& makers = {});

}  // namespace web
