#pragma once

#include <string>

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace agents
{

// The password agents lock uploaded archives with. The configured one wins (DownloadModule.ArchivePassword,
// or the file DownloadModule.ArchivePasswordFile names); otherwise it is this install's own secret, made
// at the first start and kept sealed in the credential store for every later start. Never logged.
std::string loadArchivePassword(const utils::ConfigurationManager& configuration, utils::CredentialsStore& credentials,
                                IReporting& reporting);

}  // namespace agents
