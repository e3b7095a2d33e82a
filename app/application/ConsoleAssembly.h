#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace utils
{
class ConfigurationManager;
}
namespace console
{
class IKorvanOrvelConnector;
class ConsoleLoginConnector;
class ConsoleRightsConnector;
struct GlobalPolicyConnection;
}  // namespace console
namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace web
{
class AuthorizationProvider;
class IConsoleLoginConnector;
class IdentityServerTokenGenerator;
class TokenProvider;
}  // namespace web
class IReporting;

namespace application
{

class IConsoleConnectorFactory;
struct Configuration;

// The server's link to the management console: the connector with its ping, the check of this server's rights
// on the console, and the agents' global policy pushed through it.
class ConsoleAssembly
{
public:
    using PolicyBuilder = std::function<std::optional<std::string>(const console::GlobalPolicyConnection&)>;

    // connectors makes the connectors; the process's own (the console's server library on the premises) when
    // null.
    ConsoleAssembly(IReporting& reporting, utils::ConfigurationManager& configuration,
                    IConsoleConnectorFactory* connectors);
    ~ConsoleAssembly();
    ConsoleAssembly(const ConsoleAssembly&) = delete;
    ConsoleAssembly& operator=(const ConsoleAssembly&) = delete;

    // The connector and the console's check of this server's rights, for the features in use; none when no
    // feature needs the console. A connector that cannot be made ends the initialisation (std::system_error).
    void connect(const Configuration& settings, bool talisoUsers, bool talisoGroups, bool talisoLogs);
    // Pushes the agents' global policy to the console: true when there is nothing to push or it was pushed.
    // An empty builder means no configuration engine in this server yet.
    bool pushGlobalAgentPolicy(bool cloud, const PolicyBuilder& buildGlobalPolicy);

    // The process's authorization provider (see chooseAuthorizationProvider), over this assembly's connector,
    // which outlives it as long as this assembly does. std::runtime_error when the INI users or their rights
    // cannot be read.
    std::unique_ptr<web::AuthorizationProvider>
    createAuthorizationProvider(const Configuration& settings, bool talisoUsers, groups::IGroupsManager& groupsManager);

    // What the console's authentication provider logs users in through: null unless the console provides the
    // users and a connector exists. It lives as long as this assembly.
    web::IConsoleLoginConnector* loginConnector(bool talisoUsers);

    // The cloud connector's calls take the server's client tokens from this provider (made after the
    // connector); nothing happens on the premises.
    void attachTokenProvider(web::TokenProvider& tokens);

    // Null without a console connection.
    const std::shared_ptr<console::IKorvanOrvelConnector>& connector() const noexcept { return m_connector; }

private:
    IReporting& m_reporting;
    utils::ConfigurationManager& m_configuration;
    std::unique_ptr<IConsoleConnectorFactory> m_ownConnectors;
    IConsoleConnectorFactory* m_connectors;
    std::shared_ptr<web::IdentityServerTokenGenerator> m_tokenGenerator;
    std::shared_ptr<console::IKorvanOrvelConnector> m_connector;
    std::unique_ptr<console::ConsoleRightsConnector> m_rightsConnector;
    std::unique_ptr<console::ConsoleLoginConnector> m_loginConnector;
};

}  // namespace application
