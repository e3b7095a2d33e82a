#pragma once

#include "web/auth/Token.h"

namespace web
{

// Opens a session for a valid token that the server does not know yet (issued elsewhere, or before a
// restart); the HTTP status of the sign-on, 200 when the session is open.
class IBearerSignOn
{
public:
    virtual ~IBearerSignOn() = default;
    virtual int bearerLogin(const jwt::Token& token) = 0;
};

}  // namespace web
