#pragma once

#include <memory>

namespace utils
{
class CredentialsStore;
}
class IReporting;

namespace da
{
class IDataAccessFactory;
}  // namespace da

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace utils
{
class ConfigurationManager;
}  // namespace utils

namespace web
{
class TokenProvider;
}  // namespace web

namespace application
{

// The one-time export of the server's data to the cloud, when it is due: the safe flags are converted, the
// data exported and the additional tables emptied again. Returns once it has ended. Errors of the
// orchestrator client's creation (no channel, no console server UUID) leave it.
void runEdrDataExportWhenDue(IReporting& reporting, utils::ConfigurationManager& configuration,
                             utils::CredentialsStore* credentials, const std::shared_ptr<web::TokenProvider>& tokens,
                             groups::IGroupsManager& groups, da::IDataAccessFactory& dataAccessFactory);

}  // namespace application
