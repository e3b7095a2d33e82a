#include "web/auth/LoginHandler.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/errors/DomainError.h"
#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/TextEscaping.h"
#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "web/auth/AuthenticationProvider.h"
#include "web/auth/AuthorizationProviderError.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/ISignOnAuthorizer.h"
#include "web/auth/IUserDetailsStore.h"
#include "web/auth/LoginFailureLimiter.h"
#include "web/auth/UserLanguageStore.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/server/CredentialMasking.h"

namespace web
{

namespace login_handler_detail
{

// The most of a store's failure text that the log keeps.
constexpr std::size_t kStoreFailureLogBytes = 512;

HttpReply unauthorized(const char* member, std::string_view text)
{
    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName(member);
    json.writeString(text);
    json.endObject();
    return HttpReply::jsonReply(401, json.takeText());
}

std::optional<Localization::Language> languageOf(const utils::JsonValuePtr& value)
{
    if (!value)
        return Localization::EN_US;
    if (value->kind() == utils::JsonValue::Int)
    {
        const std::int64_t index = value->asInt();
        if (index == 0 || index == 3 || index == 4 || index == 5)
            return static_cast<Localization::Language>(index);
        return Localization::EN_US;
    }
    if (value->isString())
        return utils::parseLanguageCode(value->text()).value_or(Localization::EN_US);
    return Localization::EN_US;
}

std::string stringOrEmpty(const utils::JsonValuePtr& value)
{
    return value && value->isString() ? value->text() : std::string();
}

}  // namespace login_handler_detail

LoginHandler::LoginHandler(IReporting& reporting, Collaborators collaborators,
                           std::vector<UserUuid> loginAuditExclusions)
    : m_reporting(reporting), m_with(collaborators), m_loginAuditExclusions(std::move(loginAuditExclusions))
{
}

AuthenticationInfo LoginHandler::parseLoginRequest(std::string_view body)
{
    using namespace login_handler_detail;
    utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
    if (!root || !root->isObject())
        throw utils::JsonError("Invalid JSON payload.");
    const utils::JsonObject& object = root->asObject();
    AuthenticationInfo info{CredentialsLogin{}, {}, languageOf(object.find("language"))};
    if (utils::JsonValuePtr ott = object.find("ott"); ott && ott->isString())
    {
        info.method = TokenLogin{ott->text()};
        return info;
    }
    utils::JsonValuePtr username = object.find("username");
    utils::JsonValuePtr password = object.find("password");
    if (!username || !password)
        throw utils::JsonError("Invalid JSON payload. No 'username' or 'password'.");
    CredentialsLogin credentials;
    credentials.username = stringOrEmpty(username);
    credentials.password = stringOrEmpty(password);
    utils::JsonValuePtr domain = object.find("domain");
    credentials.domain = domain && domain->kind() == utils::JsonValue::True;
    if (utils::JsonValuePtr otp = object.find("otp"); otp && otp->isString())
    {
        OtpCode code{otp->text(), std::nullopt};
        if (utils::JsonValuePtr remember = object.find("remember");
            remember && remember->kind() == utils::JsonValue::Int)
            code.remember = remember->asInt() != 0;
        credentials.secondFactor = std::move(code);
    }
    else if (utils::JsonValuePtr sms = object.find("requestProvisionSms");
             sms && (sms->kind() == utils::JsonValue::True || sms->kind() == utils::JsonValue::False))
    {
        credentials.secondFactor = sms->asBool();
    }
    info.method = std::move(credentials);
    return info;
}

std::string LoginHandler::loginUserName(const AuthenticationInfo& info)
{
    if (const auto* credentials = std::get_if<CredentialsLogin>(&info.method))
        return credentials->username;
    static const std::string consoleUser = fmt::format("{} webconsole user", utils::productDisplayName());
    return consoleUser;
}

bool LoginHandler::isExcluded(const std::optional<UserUuid>& user) const
{
    return user && !user->is_nil() &&
           std::find(m_loginAuditExclusions.begin(), m_loginAuditExclusions.end(), *user) !=
               m_loginAuditExclusions.end();
}

void LoginHandler::writeAudit(ah::ActionHistoryOperation operation, const Attempt& attempt)
{
    if (isExcluded(attempt.user))
        return;
    ah::ActionHistoryRecord record;
    record.objectType = static_cast<std::int32_t>(ah::DatabaseObjectType::User);
    record.operation = static_cast<std::int32_t>(operation);
    record.status = static_cast<std::int32_t>(attempt.status);
    if (attempt.user)
        record.userUuid = attempt.user->uuid();
    else
        record.note = attempt.userName;
    m_with.audit.tryStoreObject(record);
}

HttpReply LoginHandler::loginCommon(const SignOn& signOn, Attempt& attempt)
{
    using namespace login_handler_detail;
    struct AuditOnExit
    {
        LoginHandler& handler;
        Attempt& attempt;
        ~AuditOnExit()
        {
            try
            {
                handler.writeAudit(ah::ActionHistoryOperation::Login, attempt);
            }
            catch (...)
            {
                // The audit never changes the reply.
            }
        }
    } audit{*this, attempt};
    try
    {
        return signOn(attempt);
    }
    catch (const AuthenticationProvider::Error& e)
    {
        if (e.code() != 1)
            m_reporting.logWithException(Debug, e, "User unauthenticated");
        attempt.status = ah::ActionHistoryStatus::Forbidden;
        attempt.credentialsRefused = true;
        return unauthorized(e.code() == 1 ? "tfaLastDigitsOfPhoneNumber" : "error", e.what());
    }
    catch (const AuthorizationProviderError& e)
    {
        m_reporting.logWithException(Debug, e, "User unauthorized");
        attempt.status = ah::ActionHistoryStatus::Forbidden;
        return unauthorized("error", e.what());
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("cannot access database for check Korvan Orvel user name. Database error code {}. {}",
                          e.getErrorCode(), e.what());
        throw;
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Debug, e, "Exception during authentication-login");
        attempt.status = ah::ActionHistoryStatus::Forbidden;
        return unauthorized("error", e.what());
    }
}

HttpReply LoginHandler::finishSignOn(const jwt::Token& token, Attempt& attempt)
{
    const UserUuid user = token.getUserUuid();
    m_with.languages.setLanguage(user, m_with.authentication.getLanguage(token));
    const std::optional<boost::uuids::uuid> homeGroup = m_with.authorization.getHomeGroup(user);
    try
    {
        m_with.userDetails.setUserDetails(user, attempt.userName, homeGroup, m_with.authentication.isQolUser(token));
    }
    catch (const utils::DomainError& e)
    {
        // No session opens for a user whose details were not stored; a database error passes on to the
        // sign-on's own handling of database failures.
        m_reporting.error("cannot access database for set Korvan Orvel user name.");
        m_reporting.debug("{}", utils::escapeForLog(e.what(), login_handler_detail::kStoreFailureLogBytes));
        return replyForError(e);
    }
    HttpReply reply;
    m_with.authentication.openSession(token, reply);
    attempt.status = ah::ActionHistoryStatus::Success;
    return reply;
}

HttpReply LoginHandler::login(const HttpRequest&, HttpRequestBodyView body, std::shared_ptr<IConnection> connection)
{
    const std::string address = connection ? connection->remoteAddress() : std::string();
    // The name the failed-login limit counts: a credential login's user name; none for a token.
    std::string limitedName;
    Attempt attempt;
    HttpReply reply = loginCommon(
        [&](Attempt& current) -> HttpReply {
            if (body.empty())
            {
                m_reporting.debug("During authentication-login, received message with empty body");
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
            AuthenticationInfo info;
            try
            {
                info = parseLoginRequest(body.text());
            }
            catch (const utils::JsonParserError& e)
            {
                m_reporting.error("User authentication error. {}", e.what());
                if (m_reporting.passes(Debug))
                    m_reporting.debug("{}", describeRequestJsonError(e, "login", body.text()));
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
            current.userName = loginUserName(info);
            if (std::holds_alternative<CredentialsLogin>(info.method))
                limitedName = current.userName;
            if (const utils::Ticks wait = m_with.failures.retryAfter(limitedName, address); wait.count() > 0)
            {
                m_reporting.info("Login of '{}' from {} refused: too many failed logins",
                                 utils::escapeForLog(limitedName, 64), address);
                current.status = ah::ActionHistoryStatus::Forbidden;
                HttpReply refused = replyForErrorCode(utils::ErrorCode::Busy);
                refused.addHeader(
                    "Retry-After",
                    static_cast<std::uint64_t>((wait.count() + utils::kTicksPerSecond - 1) / utils::kTicksPerSecond));
                return refused;
            }
            jwt::Token token = m_with.authentication.createToken(info);
            if (token.text().empty() || !token.hasClaims())
            {
                m_reporting.debug("Malformed access token: '{}'", token.text());
                return replyForErrorCode(utils::ErrorCode::Internal);
            }
            current.userName = m_with.authentication.getUserName(token);
            current.user = token.getUserUuid();
            m_with.authorization.authorizeSignOn(info);
            return finishSignOn(token, current);
        },
        attempt);
    if (attempt.credentialsRefused)
        m_with.failures.recordFailure(limitedName, address);
    else if (attempt.status == ah::ActionHistoryStatus::Success)
        m_with.failures.recordSuccess(limitedName, address);
    return reply;
}

int LoginHandler::bearerLogin(const jwt::Token& token)
{
    Attempt attempt;
    HttpReply reply = loginCommon(
        [&](Attempt& current) -> HttpReply {
            current.userName = token.claims().getOptional<std::string>("client_id").value_or("None");
            current.user = token.getUserUuid();
            m_with.authentication.verifyToken(token);
            AuthenticationInfo info = m_with.authentication.registerToken(token);
            current.userName = m_with.authentication.getUserName(token);
            if (token.isApiScope())
                m_with.authorization.registerUser(info);
            else
                m_with.authorization.authorizeSignOn(info);
            return finishSignOn(token, current);
        },
        attempt);
    return reply.getStatus();
}

HttpReply LoginHandler::logout(const HttpRequest&, HttpRequestBodyView body, std::shared_ptr<IConnection>)
{
    if (body.empty())
    {
        m_reporting.debug("During authentication-logout, received message with empty body");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    try
    {
        utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
        utils::JsonValuePtr member = jsonMember(root, "token");
        if (!member)
            throw utils::JsonError("The requested field can not be found: token");
        if (!member->isString())
            throw utils::JsonError("The value can not be converted to string type");
        const jwt::Token token(member->text());
        m_with.authentication.verifyToken(token);
        HttpReply reply = HttpReply::stockReply(200);
        if (m_with.authentication.closeSession(token, reply))
        {
            ah::ActionHistoryRecord record;
            record.objectType = static_cast<std::int32_t>(ah::DatabaseObjectType::User);
            record.operation = static_cast<std::int32_t>(ah::ActionHistoryOperation::Logout);
            record.status = static_cast<std::int32_t>(ah::ActionHistoryStatus::Success);
            record.userUuid = token.getUserUuid().uuid();
            m_with.audit.tryStoreObject(record);
        }
        return reply;
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Debug, e, "Exception during authentication-logout");
        return HttpReply::stockReply(200);
    }
}

}  // namespace web
