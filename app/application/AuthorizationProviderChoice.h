#pragma once

#include <memory>

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace web
{
class AuthorizationProvider;
class IConsoleRightsConnector;
}  // namespace web

namespace application
{

// The one authorization provider of the process: the console's (the cloud edition's when cloud is set) when
// the console provides the users and a connector exists, else the INI file's. std::runtime_error when the INI
// users or their rights cannot be read. The connector must outlive the provider.
std::unique_ptr<web::AuthorizationProvider>
chooseAuthorizationProvider(IReporting& reporting, const utils::ConfigurationManager& configuration, bool cloud,
                            bool talisoUsers, web::IConsoleRightsConnector* connector,
                            groups::IGroupsManager& groupsManager, utils::ITimeSource& timeSource);

}  // namespace application
