#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/IBearerSignOn.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IConnection.h"

class IReporting;
namespace audit_log
{
class IActionHistoryStore;
}

namespace web
{

class AuthenticationProvider;
class ISignOnAuthorizer;
class IUserDetailsStore;
class LoginFailureLimiter;
class UserLanguageStore;

// The console's login and logout, and the implicit sign-on of a bearer token whose session the
// server does not hold. Every failure becomes a reply (400, 401, 429 or 500), never an exception, except
// a database error, which goes to the caller after it is logged; every attempt leaves one audit record
// unless its user is excluded.
class LoginHandler : public IBearerSignOn
{
public:
    using UserUuid = jwt::Token::UserUuid;

    struct Collaborators
    {
        AuthenticationProvider& authentication;
        ISignOnAuthorizer& authorization;
        IUserDetailsStore& userDetails;
        audit_log::IActionHistoryStore& audit;
        UserLanguageStore& languages;
        LoginFailureLimiter& failures;
    };

    LoginHandler(IReporting& reporting, Collaborators collaborators, std::vector<UserUuid> loginAuditExclusions);

    // POST|PUT "/FRONTEND/LOGIN": credentials {"username","password"[,"domain","otp","remember",
    // "requestProvisionSms","language"]} or a one-time token {"ott"}.
    HttpReply login(const HttpRequest& request, HttpRequestBodyView body, std::shared_ptr<IConnection> connection);
    // POST|PUT "/FRONTEND/LOGOUT" with {"token": ...}: 200 whatever happens, 400 without a body.
    HttpReply logout(const HttpRequest& request, HttpRequestBodyView body, std::shared_ptr<IConnection> connection);
    // 200 when the token's session is open now.
    int bearerLogin(const jwt::Token& token) override;

    // The login body as the providers take it; utils::JsonError for a body that is no login request.
    static AuthenticationInfo parseLoginRequest(std::string_view body);
    // The name recorded for a login whose user is not known: the user name, or the console's own
    // name for a one-time token.
    static std::string loginUserName(const AuthenticationInfo& info);

private:
    struct Attempt
    {
        std::string userName;
        std::optional<UserUuid> user;
        ah::ActionHistoryStatus status = ah::ActionHistoryStatus::Failure;
        // A refusal of the credentials, which counts towards the failed-login limit.
        bool credentialsRefused = false;
    };
    using SignOn = std::function<HttpReply(Attempt&)>;

    HttpReply loginCommon(const SignOn& signOn, Attempt& attempt);
    // Language, user details and the session: the common end of every sign-on.
    HttpReply finishSignOn(const jwt::Token& token, Attempt& attempt);
    void writeAudit(ah::ActionHistoryOperation operation, const Attempt& attempt);
    bool isExcluded(const std::optional<UserUuid>& user) const;

    IReporting& m_reporting;
    Collaborators m_with;
    std::vector<UserUuid> m_loginAuditExclusions;
};

}  // namespace web
