#pragma once

#include <optional>
#include <string>

namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace microservice
{

struct ServiceAccount
{
    std::string userName;
    std::string password;
};

// The cloud service account of NimbraMicroservices: from the credentials store first; else ServiceUserName and
// ServiceUserPassword of the section (the password also from an owner-only ServiceUserPasswordFile), with a
// warning when the password sits in the INI file in clear. Empty parts stay empty.
ServiceAccount readServiceAccount(const utils::ConfigurationManager& configuration,
                                  utils::CredentialsStore* credentials, IReporting& reporting);

}  // namespace microservice
