#pragma once

#include <stdexcept>
#include <string>

#include "common/utils/Ticks.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/BasicUserInfo.h"
#include "web/auth/Token.h"

namespace web
{

// What the console's authentication provider asks of the management console connector. The connector lives
// above web; the console library adapts it to this. Each call waits for the console at most the connector's
// request time-out, so a login never blocks a listener thread for longer.
class IConsoleLoginConnector
{
public:
    using UserUuid = jwt::Token::UserUuid;

    // The console did not answer within the request time-out, or the connector stopped before it could.
    class Unreachable : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // The console answered with a failure; code is the connector's error code.
    class Failed : public std::runtime_error
    {
    public:
        Failed(const std::string& message, int code) : std::runtime_error(message), m_code(code) {}
        int code() const noexcept { return m_code; }

    private:
        int m_code;
    };

    // The code with which the console asks for the login's second factor.
    static constexpr int kSecondFactorNeeded = 4;

    virtual ~IConsoleLoginConnector() = default;

    // The console checks the login's credentials (or its one-time token) and names the user; tokenLifetime is
    // what the server would grant, which the console may shorten. Unreachable or Failed.
    virtual BasicUserInfo getBasicUserInfo(const AuthenticationInfo& info, utils::Ticks tokenLifetime) = 0;
    // A token with which the user's browser signs on to the console; empty when the console gives none.
    // Unreachable or Failed.
    virtual std::string getOneTimeToken(const UserUuid& user) = 0;
};

}  // namespace web
