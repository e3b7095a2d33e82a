#include "console/connector/ConsoleLoginConnector.h"

#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <variant>

#include "console/connector/AuthenticationInfo.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"

namespace console::console_login_detail
{

AuthenticationInfo toConsoleLogin(const web::AuthenticationInfo& info)
{
    AuthenticationInfo converted;
    if (const auto* credentials = std::get_if<web::CredentialsLogin>(&info.method))
    {
        UserNameCredentials byName{credentials->username, credentials->password, credentials->domain, std::nullopt};
        if (const auto* code = std::get_if<web::OtpCode>(&credentials->secondFactor))
            byName.secondFactorCode = code->otp;
        converted.credentials = std::move(byName);
    }
    else
    {
        converted.credentials = OneTimeTokenCredentials{std::get<web::TokenLogin>(info.method).token};
    }
    converted.userUuid = info.user;
    if (info.language)
        converted.languageId = static_cast<std::int32_t>(*info.language);
    return converted;
}

// The console's own message: std::system_error appends ": " and the code's description to it, and the login
// hands the message to the browser (for a second factor, the last digits of the user's phone number).
web::IConsoleLoginConnector::Failed failureOf(const KorvanOrvelConnectorError& error)
{
    std::string message = error.what();
    const std::string suffix = ": " + error.code().message();
    if (message.size() >= suffix.size() && message.compare(message.size() - suffix.size(), suffix.size(), suffix) == 0)
        message.resize(message.size() - suffix.size());
    return web::IConsoleLoginConnector::Failed(message, error.code().value());
}

// The answer within the connector's time-out; a deferred future counts as no answer, since waiting on it
// would run the work on this thread without a limit.
template <typename T>
T awaitConsole(std::future<T> answer, utils::Ticks timeout)
{
    if (!answer.valid() ||
        answer.wait_for(std::chrono::duration_cast<std::chrono::milliseconds>(timeout)) != std::future_status::ready)
        throw web::IConsoleLoginConnector::Unreachable("no answer from the console in time");
    try
    {
        return answer.get();
    }
    catch (const KorvanOrvelConnectorError& e)
    {
        throw failureOf(e);
    }
    catch (const std::future_error& e)
    {
        // The connector stopped before it asked the console.
        throw web::IConsoleLoginConnector::Unreachable(e.what());
    }
}

}  // namespace console::console_login_detail

namespace console
{

web::BasicUserInfo ConsoleLoginConnector::getBasicUserInfo(const web::AuthenticationInfo& info,
                                                           utils::Ticks tokenLifetime)
{
    std::future<taliso::BasicUserInfo> answer;
    try
    {
        answer = m_connector.getBasicUserInfo(console_login_detail::toConsoleLogin(info), tokenLifetime);
    }
    catch (const KorvanOrvelConnectorError& e)
    {
        throw console_login_detail::failureOf(e);
    }
    taliso::BasicUserInfo user = console_login_detail::awaitConsole(std::move(answer), m_connector.getRequestTimeout());
    return web::BasicUserInfo{std::move(user.name), user.uuid, user.duration, std::move(user.deviceToken)};
}

std::string ConsoleLoginConnector::getOneTimeToken(const UserUuid& user)
{
    std::future<std::pair<std::string, utils::TimePoint>> answer;
    try
    {
        answer = m_connector.getOneTimeToken(user);
    }
    catch (const KorvanOrvelConnectorError& e)
    {
        throw console_login_detail::failureOf(e);
    }
    return console_login_detail::awaitConsole(std::move(answer), m_connector.getRequestTimeout()).first;
}

}  // namespace console
