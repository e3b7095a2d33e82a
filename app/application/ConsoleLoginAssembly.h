#pragma once

#include <memory>

namespace utils
{
class CredentialsStore;
}
class IReporting;
namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace impl
{
class AsioServerBase;
}
namespace web
{
class AuthenticationProvider;
class AuthorizationProvider;
class IConsoleLoginConnector;
class LoginHandler;
class RequestAuthHandler;
class TokenProvider;
class UserLanguageStore;
}  // namespace web

namespace application
{

// Who may use the web console: the token provider it is given, the authentication provider of the configuration, the
// authorisation provider the console assembly chose, the REST limiter, the request gate over them, and the
// login, logout and one-time-token routes. Sessions and the signing key live only in this object and its token
// provider: a restart ends every session.
class ConsoleLoginAssembly
{
public:
    // The token provider of the configuration: the identity server's when it is enabled, else one that signs
    // with a key of its own, made anew by each call. std::runtime_error when it cannot be built.
    static std::shared_ptr<web::TokenProvider> makeTokenProvider(IReporting& reporting,
                                                                 const utils::ConfigurationManager& configuration,
                                                                 utils::CredentialsStore* credentials);

    // std::runtime_error when a provider cannot be built from the configuration; std::invalid_argument without
    // tokens.
    // tokens: from makeTokenProvider; made before this assembly, so that the service account's tokens exist
    // early in the initialisation, and kept by it.
    // authorization: the process's authorization provider, which the console assembly chooses.
    // consoleLogins: when given, the management console checks the logins (unless the identity server is
    // enabled); it must outlive this assembly.
    ConsoleLoginAssembly(IReporting& reporting, const utils::ConfigurationManager& configuration,
                         da::IDataAccessFactory& dataAccess, std::shared_ptr<web::TokenProvider> tokens,
                         std::unique_ptr<web::AuthorizationProvider> authorization,
                         web::IConsoleLoginConnector* consoleLogins = nullptr);
    ~ConsoleLoginAssembly();
    ConsoleLoginAssembly(const ConsoleLoginAssembly&) = delete;
    ConsoleLoginAssembly& operator=(const ConsoleLoginAssembly&) = delete;

    // POST|PUT "/FRONTEND/LOGIN" and "/FRONTEND/LOGOUT". The one-time token and the rights test are routes of
    // the web console's handler, behind the gate of this assembly.
    void addRoutes(impl::AsioServerBase& webConsole);

    web::RequestAuthHandler& gate() const noexcept;
    web::AuthenticationProvider& authentication() const noexcept;
    // The provider the console assembly chose, for the handlers' finer questions about groups.
    web::AuthorizationProvider& authorization() const noexcept;
    // The language each user logged in with, for the handlers that localise their replies.
    web::UserLanguageStore& languages() const noexcept;
    // Signs and checks the sessions' tokens; the health endpoints ask it whether the identity server answers.
    web::TokenProvider& tokens() const noexcept;
    // The console's login, which the public API's login reuses.
    web::LoginHandler& login() const noexcept;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

}  // namespace application
