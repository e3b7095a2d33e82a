/*
 * Obtains the archive password through the shared install-secret loader, giving it the credential
 * kind to look up and the message that explains what a password of this run alone means for
 * archives already downloaded.
 */
#include "web/util/DiagnosticArchivePassword.h"

#include "common/config/InstallSecret.h"
#include "common/reporting/IReporting.h"

namespace web
{

std::string loadDiagnosticArchivePassword(const utils::ConfigurationManager& configuration,
                                          utils::CredentialsStore& credentials, IReporting& reporting)
{
    return utils::loadInstallSecret(
        configuration, credentials, utils::CredentialKind::DiagnosticArchivePassword, reporting,
        "The password of downloaded archives cannot be kept in the credential store: this run uses one of its "
        "own, so archives downloaded before a restart keep the password they were made with");
}

}  // namespace web
