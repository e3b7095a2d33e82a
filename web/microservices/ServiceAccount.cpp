/*
 * Finds the service account's name and password, trying the credentials store first, then a
 * password file, then the plain configuration value. An incomplete account is returned as it is,
 * and the caller has to check for empty fields.
 */
#include "web/microservices/ServiceAccount.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/reporting/IReporting.h"

namespace microservice
{

ServiceAccount readServiceAccount(const utils::ConfigurationManager& configuration,
                                  utils::CredentialsStore* credentials, IReporting& reporting)
{
    ServiceAccount account;
    // The store counts only when it gives both parts. Otherwise both fields are assigned anew
    // below, so a half-filled store entry is not mixed with configured values.
    if (credentials &&
        credentials->read(utils::CredentialKind::NimbraServiceUser, account.userName, account.password,
                          configuration.role()) &&
        !account.userName.empty() && !account.password.empty())
        return account;
    account.userName = configuration.getSectionString("NimbraMicroservices", "ServiceUserName", "");
    // A configured file settles the matter: if it cannot be read the password stays empty, and
    // ServiceUserPassword is not tried.
    if (const auto file = configuration.findString("NimbraMicroservices", "ServiceUserPasswordFile"))
    {
        account.password =
            utils::readPrivateSecretFile(*file, reporting, "NimbraMicroservices", "ServiceUserPasswordFile")
                .value_or(std::string());
        return account;
    }
    account.password = configuration.getSectionString("NimbraMicroservices", "ServiceUserPassword", "");
    if (!account.password.empty())
        reporting.error("The password of the cloud service account is read from the configuration file in clear; "
                        "keep it in the credentials store or in an owner-only ServiceUserPasswordFile instead");
    return account;
}

}  // namespace microservice
