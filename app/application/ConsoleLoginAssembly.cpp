#include "app/application/ConsoleLoginAssembly.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/application/DataAccessAuditStore.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/DomainError.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IConsoleSyncData.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/AuthorizationProvider.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/ISignOnAuthorizer.h"
#include "web/auth/IUserDetailsStore.h"
#include "web/auth/IdentityServerAuthenticationProvider.h"
#include "web/auth/IdentityServerTokenProvider.h"
#include "web/auth/KorvanOrvelAuthenticationProvider.h"
#include "web/auth/LoginFailureLimiter.h"
#include "web/auth/LoginHandler.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/RestApiLimiter.h"
#include "web/auth/TokenProviderFactory.h"
#include "web/auth/UserLanguageStore.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace console_login_detail
{

// The login's questions to the authorisation provider, in the provider's own terms.
class SignOnAuthorizer : public web::ISignOnAuthorizer
{
public:
    explicit SignOnAuthorizer(web::AuthorizationProvider& provider) : m_provider(provider) {}

    void authorizeSignOn(const web::AuthenticationInfo& info) override { m_provider.authorizeSignOn(toSignOn(info)); }
    void registerUser(const web::AuthenticationInfo& info) override { m_provider.registerUser(toSignOn(info)); }
    std::optional<boost::uuids::uuid> getHomeGroup(const jwt::Token::UserUuid& user) override
    {
        return m_provider.getHomeGroup(user,
                                       taliso::AccessRight{web::rights::groupsAndComputers, taliso::AccessType::Read});
    }

private:
    static web::SignOnInfo toSignOn(const web::AuthenticationInfo& info)
    {
        web::SignOnInfo signOn;
        if (const auto* credentials = std::get_if<web::CredentialsLogin>(&info.method))
        {
            web::SignOnCredentials converted{credentials->username, credentials->password, credentials->domain, {}};
            if (const auto* code = std::get_if<web::OtpCode>(&credentials->secondFactor))
                converted.secondFactorCode = code->otp;
            signOn.credentials = std::move(converted);
        }
        else
        {
            signOn.credentials = web::SignOnToken{std::get<web::TokenLogin>(info.method).token};
        }
        signOn.user = info.user;
        if (info.language)
            signOn.language = static_cast<std::int32_t>(*info.language);
        return signOn;
    }

    web::AuthorizationProvider& m_provider;
};

// A login records the user's name, home group and staff flag for the console's lists, through a data-access
// object of its own.
class DataAccessUserDetails : public web::IUserDetailsStore
{
public:
    explicit DataAccessUserDetails(da::IDataAccessFactory& factory)
        : m_users(da::supplyDataArea<da::IConsoleSyncData>(factory))
    {
    }
    void setUserDetails(const jwt::Token::UserUuid& user, const std::string& name,
                        const std::optional<boost::uuids::uuid>& homeGroup, bool staff) override
    {
        const std::shared_ptr<da::IConsoleSyncData> data = m_users();
        if (!data)
            throw utils::DomainError(utils::ErrorCode::Internal, "No data-access object to store the user's details");
        data->setTalisoUserDetails(user.uuid(), name, homeGroup, staff);
    }

private:
    da::DataAreaSupplier<da::IConsoleSyncData> m_users;
};

// The console's provider when the console checks the logins; none otherwise.
web::AuthenticationProviderMaker consoleAuthentication(web::IConsoleLoginConnector* connector)
{
    if (!connector)
        return {};
    return
        [connector](IReporting& reporting, web::TokenProvider& tokens, utils::ITimeSource& time,
                    const utils::ConfigurationManager& configuration) -> std::unique_ptr<web::AuthenticationProvider> {
            return std::make_unique<web::KorvanOrvelAuthenticationProvider>(reporting, tokens, time, configuration,
                                                                            *connector);
        };
}

// The gate is built before the login handler it signs bearer tokens on with.
class DeferredBearerSignOn : public web::IBearerSignOn
{
public:
    web::IBearerSignOn* target = nullptr;
    int bearerLogin(const jwt::Token& token) override { return target ? target->bearerLogin(token) : 401; }
};

// The providers are built over the token provider: none is a fault of the caller, refused before any is built.
std::shared_ptr<web::TokenProvider> requireTokens(std::shared_ptr<web::TokenProvider> tokens)
{
    if (!tokens)
        throw std::invalid_argument("The console's login needs a token provider");
    return tokens;
}

}  // namespace console_login_detail

struct ConsoleLoginAssembly::Parts
{
    std::shared_ptr<web::TokenProvider> tokens;
    std::unique_ptr<web::AuthenticationProvider> authentication;
    std::unique_ptr<web::AuthorizationProvider> authorization;
    console_login_detail::SignOnAuthorizer signOnAuthorizer;
    DataAccessAuditStore audit;
    console_login_detail::DataAccessUserDetails userDetails;
    console_login_detail::DeferredBearerSignOn bearerSignOn;
    web::UserLanguageStore languages;
    web::LoginFailureLimiter failures;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::shared_ptr<web::LoginHandler> login;

    Parts(IReporting& reporting, const utils::ConfigurationManager& configuration, da::IDataAccessFactory& data,
          std::shared_ptr<web::TokenProvider> givenTokens,
          std::unique_ptr<web::AuthorizationProvider> chosenAuthorization, web::IConsoleLoginConnector* consoleLogins)
        : tokens(std::move(givenTokens)),
          authentication(web::createAuthenticationProvider(
              reporting, *tokens, utils::defaultTimeSource(), configuration,
              web::AuthenticationProviderMakers{web::makeIdentityServerAuthenticationProvider,
                                                console_login_detail::consoleAuthentication(consoleLogins)})),
          authorization(std::move(chosenAuthorization)),
          signOnAuthorizer(*authorization),
          audit(data),
          userDetails(data),
          failures(web::LoginFailureLimiter::readSettings(configuration), utils::defaultTimeSource())
    {
        gate = std::make_shared<web::RequestAuthHandler>(
            reporting, authorization.get(), authentication.get(), &bearerSignOn,
            rest_limiter::createRestApiLimiter(configuration), &configuration, utils::defaultTimeSource());
        login = std::make_shared<web::LoginHandler>(reporting,
                                                    web::LoginHandler::Collaborators{*authentication, signOnAuthorizer,
                                                                                     userDetails, audit, languages,
                                                                                     failures},
                                                    gate->loginAuditExclusions());
        bearerSignOn.target = login.get();
    }
};

std::shared_ptr<web::TokenProvider>
ConsoleLoginAssembly::makeTokenProvider(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                        utils::CredentialsStore* credentials)
{
    return web::createTokenProvider(reporting, configuration, utils::defaultTimeSource(), credentials,
                                    web::makeIdentityServerTokenProvider);
}

ConsoleLoginAssembly::ConsoleLoginAssembly(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                           da::IDataAccessFactory& dataAccess,
                                           std::shared_ptr<web::TokenProvider> tokens,
                                           std::unique_ptr<web::AuthorizationProvider> authorization,
                                           web::IConsoleLoginConnector* consoleLogins)
    : m_parts(std::make_unique<Parts>(reporting, configuration, dataAccess,
                                      console_login_detail::requireTokens(std::move(tokens)), std::move(authorization),
                                      consoleLogins))
{
}

ConsoleLoginAssembly::~ConsoleLoginAssembly() = default;

web::RequestAuthHandler& ConsoleLoginAssembly::gate() const noexcept
{
    return *m_parts->gate;
}

web::AuthenticationProvider& ConsoleLoginAssembly::authentication() const noexcept
{
    return *m_parts->authentication;
}

web::AuthorizationProvider& ConsoleLoginAssembly::authorization() const noexcept
{
    return *m_parts->authorization;
}

web::UserLanguageStore& ConsoleLoginAssembly::languages() const noexcept
{
    return m_parts->languages;
}

web::TokenProvider& ConsoleLoginAssembly::tokens() const noexcept
{
    return *m_parts->tokens;
}

web::LoginHandler& ConsoleLoginAssembly::login() const noexcept
{
    return *m_parts->login;
}

void ConsoleLoginAssembly::addRoutes(impl::AsioServerBase& webConsole)
{
    std::shared_ptr<web::LoginHandler> login = m_parts->login;
    webConsole.addRoute("POST|PUT", "/FRONTEND/LOGIN",
                        [login](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                std::shared_ptr<web::IConnection> connection) {
                            return login->login(request, body, std::move(connection));
                        });
    webConsole.addRoute("POST|PUT", "/FRONTEND/LOGOUT",
                        [login](const web::HttpRequest& request, web::HttpRequestBodyView body,
                                std::shared_ptr<web::IConnection> connection) {
                            return login->logout(request, body, std::move(connection));
                        });
}

}  // namespace application
