/*
 * Chooses the source of logins from the configuration and the makers passed in, and hands the
 * caller sole ownership of the new provider. The order of the checks is the precedence: an enabled
 * identity server wins even when a console maker is also given.
 */
#include "web/auth/AuthenticationProviderFactory.h"

#include <stdexcept>

#include "common/reporting/IReporting.h"
#include "web/auth/IniAuthenticationProvider.h"
#include "web/auth/TokenProviderFactory.h"

namespace web
{

std::unique_ptr<AuthenticationProvider> createAuthenticationProvider(IReporting& reporting,
                                                                     TokenProvider& tokenProvider,
                                                                     utils::ITimeSource& time,
                                                                     const utils::ConfigurationManager& configuration,
                                                                     const AuthenticationProviderMakers& makers)
{
    // With the setting on, a missing maker ends in an exception; falling through would check
    // logins against a different user source.
    if (isIdentityServerEnabled(configuration))
    {
        // The identity server's provider plugs in here.
        if (!makers.identityServer)
            throw std::runtime_error(
                "IdentityServerClient.Enabled is set, but no identity-server authentication provider is available");
        return makers.identityServer(reporting, tokenProvider, time, configuration);
    }
    if (makers.console)
        return makers.console(reporting, tokenProvider, time, configuration);
    reporting.debug("Creating IniFileAuthenticationProvider");
    return std::make_unique<IniAuthenticationProvider>(reporting, tokenProvider, time, configuration);
}

}  // namespace web
