#include "agents/downloads/ArchivePassword.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/config/InstallSecret.h"
#include "common/reporting/IReporting.h"

namespace agents
{

std::string loadArchivePassword(const utils::ConfigurationManager& configuration, utils::CredentialsStore& credentials,
                                IReporting& reporting)
{
    return utils::loadInstallSecret(
        configuration, credentials, utils::CredentialKind::DownloadArchivePassword, reporting,
        "The downloads' archive password cannot be kept in the credential store: this run uses one of its own, and "
        "archives uploaded before a restart keep the password they were given");
}

}  // namespace agents
