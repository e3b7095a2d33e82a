#include "app/application/ConsoleLoginAssembly.h"

#include <algorithm>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuthenticationProviderFactory.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/IAuthorizationProvider.h"
#include "web/auth/IRestApiLimiter.h"
#include "web/auth/ISignOnAuthorizer.h"
#include "web/auth/IUserDetailsStore.h"
#include "web/auth/LoginFailureLimiter.h"
#include "web/auth/LoginHandler.h"
#include "web/auth/MockUsers.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/TokenProviderFactory.h"
#include "web/auth/UserLanguageStore.h"
#include "web/server/AsioServerBase.h"

namespace application
{

namespace console_login_detail
{

// Rights of the MockUsers users until the authorisation providers take over: a known user may call
// every route that needs no right, and a route that needs rights when ClientAccessRights grants them.
class MockUsersAuthorization : public web::IAuthorizationProvider, public web::ISignOnAuthorizer
{
public:
    explicit MockUsersAuthorization(const utils::ConfigurationManager& configuration) : m_configuration(configuration)
    {
        web::forEachMockUser(configuration, [this](std::string_view, std::string_view, const web::MockUserUuid& user,
                                                   std::string_view, std::string_view) { m_users.push_back(user); });
    }

    bool authorize(const jwt::Token::UserUuid& user, const std::string&,
                   std::span<const taliso::AccessRight> rights) override
    {
        requireKnown(user);
        if (rights.empty())
            return true;
        std::vector<taliso::AccessRight> granted;
        try
        {
            granted = web::readClientAccessRights(m_configuration, user);
        }
        catch (const std::runtime_error&)
        {
            return false;  // no rights configured for the user
        }
        return web::uncoveredRights(granted, rights).empty();
    }

    void forgetUser(const jwt::Token::UserUuid&) override {}
    void authorizeSignOn(const web::AuthenticationInfo& info) override { requireKnown(info.user); }
    void registerUser(const web::AuthenticationInfo& info) override { requireKnown(info.user); }
    std::optional<boost::uuids::uuid> getHomeGroup(const jwt::Token::UserUuid&) override { return std::nullopt; }

private:
    void requireKnown(const jwt::Token::UserUuid& user) const
    {
        if (std::find(m_users.begin(), m_users.end(), user) == m_users.end())
            throw web::AuthorizationProviderError("Unknown user " + utils::toUuidString(user));
    }

    const utils::ConfigurationManager& m_configuration;
    std::vector<web::MockUserUuid> m_users;
};

// Audit records through a data-access object of their own, failures absorbed.
class DataAccessAuditStore : public audit_log::IActionHistoryStore
{
public:
    explicit DataAccessAuditStore(da::IDataAccessFactory& factory) : m_factory(factory) {}
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        std::shared_ptr<da::IDataAccess> data = m_factory.create();
        return data && data->tryStoreObject(record);
    }

private:
    da::IDataAccessFactory& m_factory;
};

// The data access has no store of console users' details yet; a login goes on without it.
class UnstoredUserDetails : public web::IUserDetailsStore
{
public:
    bool setUserDetails(const jwt::Token::UserUuid&, const std::string&, const std::optional<boost::uuids::uuid>&,
                        bool) override
    {
        return true;
    }
};

// No REST throttling is configured here yet: every call may go on.
class UnlimitedRestCalls : public rest_limiter::IRestApiLimiter
{
public:
    bool isAllowed(const jwt::Token::UserUuid&, utils::TimePoint) override { return true; }
};

// The gate is built before the login handler it signs bearer tokens on with.
class DeferredBearerSignOn : public web::IBearerSignOn
{
public:
    web::IBearerSignOn* target = nullptr;
    int bearerLogin(const jwt::Token& token) override { return target ? target->bearerLogin(token) : 401; }
};

}  // namespace console_login_detail

struct ConsoleLoginAssembly::Parts
{
    std::unique_ptr<web::TokenProvider> tokens;
    std::unique_ptr<web::AuthenticationProvider> authentication;
    console_login_detail::MockUsersAuthorization authorization;
    console_login_detail::DataAccessAuditStore audit;
    console_login_detail::UnstoredUserDetails userDetails;
    console_login_detail::DeferredBearerSignOn bearerSignOn;
    web::UserLanguageStore languages;
    web::LoginFailureLimiter failures;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::shared_ptr<web::LoginHandler> login;

    Parts(IReporting& reporting, const utils::ConfigurationManager& configuration, da::IDataAccessFactory& data,
          CredentialsStore* credentials)
        : tokens(web::createTokenProvider(reporting, configuration, utils::defaultTimeSource(), credentials)),
          authentication(
              web::createAuthenticationProvider(reporting, *tokens, utils::defaultTimeSource(), configuration)),
          authorization(configuration),
          audit(data),
          failures(web::LoginFailureLimiter::readSettings(configuration), utils::defaultTimeSource())
    {
        gate = std::make_shared<web::RequestAuthHandler>(reporting, &authorization, authentication.get(), &bearerSignOn,
                                                         std::make_unique<console_login_detail::UnlimitedRestCalls>(),
                                                         &configuration);
        login = std::make_shared<web::LoginHandler>(
            reporting,
            web::LoginHandler::Collaborators{*authentication, authorization, userDetails, audit, languages, failures},
            gate->loginAuditExclusions());
        bearerSignOn.target = login.get();
    }
};

ConsoleLoginAssembly::ConsoleLoginAssembly(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                           da::IDataAccessFactory& dataAccess, CredentialsStore* credentials)
    : m_parts(std::make_unique<Parts>(reporting, configuration, dataAccess, credentials))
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

    web::RequestAuthHandler& gate = *m_parts->gate;
    web::AuthenticationProvider* authentication = m_parts->authentication.get();
    webConsole.addRoute(
        "GET", "/FRONTEND/ONETIMETOKEN",
        gate.getAccessToken(gate.authorize(
            [authentication](const web::HttpRequest&, web::HttpRequestBodyView, const jwt::Token& token) {
                utils::JsonSerializer json(false, "");
                json.beginObject();
                json.writeName("oneTimeToken");
                json.writeString(authentication->getSsoToken(token));
                json.endObject();
                return web::HttpReply::jsonReply(200, json.takeText());
            },
            {})));

    // Whether the caller holds {"accessRight": ["<right uuid>", <type>]}: 200 or 403.
    web::IAuthorizationProvider* authorization = &m_parts->authorization;
    webConsole.addRoute(
        "POST", "/FRONTEND/USERAUTH",
        gate.getAccessToken(gate.authorize(
            [authorization](const web::HttpRequest&, web::HttpRequestBodyView body, const jwt::Token& token) {
                utils::JsonValuePtr root;
                try
                {
                    root = body.empty() ? nullptr : utils::JsonValue::parseTextDefault(body.text());
                }
                catch (const std::exception&)
                {
                    return web::HttpReply::stockReply(400);
                }
                utils::JsonValuePtr right = root && root->isObject() ? root->asObject().find("accessRight") : nullptr;
                if (!right || !right->isArray() || right->asArray().elements().size() != 2)
                    return web::HttpReply::stockReply(400);
                const auto& pair = right->asArray().elements();
                std::optional<boost::uuids::uuid> uuid =
                    pair[0]->isString() ? utils::tryParseUuid(pair[0]->text(), true) : std::nullopt;
                if (!uuid || pair[1]->kind() != utils::JsonValue::Int)
                    return web::HttpReply::stockReply(400);
                const taliso::AccessRight wanted{*uuid, static_cast<std::int32_t>(pair[1]->asInt())};
                return web::HttpReply::stockReply(
                    authorization->authorize(token.getUserUuid(), token.text(), std::span(&wanted, 1)) ? 200 : 403);
            },
            {})));
}

}  // namespace application
