#include "web/auth/TokenProviderFactory.h"

#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "web/auth/SelfIssuedTokenProvider.h"

namespace web
{

bool isIdentityServerEnabled(const utils::ConfigurationManager& configuration)
{
    return configuration.getBoolAtPath("IdentityServerClient.Enabled", false);
}

std::unique_ptr<TokenProvider> createTokenProvider(IReporting& reporting,
                                                   const utils::ConfigurationManager& configuration,
                                                   utils::ITimeSource& time, utils::CredentialsStore* credentials,
                                                   const IdServerTokenProviderMaker& idServerMaker)
{
    if (isIdentityServerEnabled(configuration))
    {
        // The identity-server provider plugs in here: its maker reads the client's settings and may
        // refuse an inconsistent configuration with std::runtime_error, which stops the start-up.
        if (!idServerMaker)
            throw std::runtime_error("IdentityServerClient.Enabled is set, but no identity-server token provider "
                                     "is available");
        return idServerMaker(reporting, configuration, time);
    }
    reporting.debug("Creating SelfIssuedTokenProvider");
    return std::make_unique<SelfIssuedTokenProvider>(reporting, configuration, time, credentials);
}

}  // namespace web
