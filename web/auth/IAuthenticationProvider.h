#pragma once

#include <functional>
#include <optional>

#include "web/auth/Token.h"

namespace web
{

// Sessions and token checks as the request gate needs them.
class IAuthenticationProvider
{
public:
    virtual ~IAuthenticationProvider() = default;

    // True when the server holds an open session for the token's session.
    virtual bool updateSession(const jwt::Token& token) = 0;
    // Disposes expired sessions (as often as the provider likes) and calls back once for every user
    // all of whose sessions it has just disposed.
    virtual void disposeSessions(const std::function<void(const jwt::Token::UserUuid&)>& onUserDisposed) = 0;
    // TokenProviderError when the token does not pass verification.
    virtual void verifyToken(const jwt::Token& token) = 0;
    // The session is open and the token has not expired; updateToken keeps the session alive.
    virtual bool isTokenActive(const jwt::Token& token, bool updateToken) = 0;
    // A refreshed copy of the token, or none (e.g. when updateToken is false).
    virtual std::optional<jwt::Token> refreshToken(const jwt::Token& token, bool updateToken) = 0;
};

}  // namespace web
