#pragma once

#include <stdexcept>
#include <string>

#include "common/localization/Language.h"
#include "web/auth/AuthenticationInfo.h"
#include "web/auth/IAuthenticationProvider.h"

namespace web
{

class HttpReply;

// Establishes who the caller is: checks a login and has a token issued for it, accepts bearer tokens
// issued elsewhere, and answers questions about a token's user. Sessions and tokens belong to the token
// provider; most operations check their input and forward to it. One exists per process.
class AuthenticationProvider : public IAuthenticationProvider
{
public:
    // code 0: an ordinary refusal; code 1: the console asks for the second factor, which the login
    // reports under "tfaLastDigitsOfPhoneNumber".
    class Error : public std::runtime_error
    {
    public:
        explicit Error(const std::string& message, int code = 0) : std::runtime_error(message), m_code(code) {}
        int code() const noexcept { return m_code; }

    private:
        int m_code;
    };

    // Logs a user in; may fill info.user. An empty token when the user is the nil UUID.
    virtual jwt::Token createToken(AuthenticationInfo& info) = 0;
    // Accepts a bearer token whose session the server does not hold; the token form of the login.
    virtual AuthenticationInfo registerToken(const jwt::Token& token) = 0;
    virtual std::string getUserName(const jwt::Token& token) = 0;
    // The user's language restricted to those with message tables of their own (0, 3, 4, 5).
    virtual Localization::Language getLanguage(const jwt::Token& token) = 0;
    virtual Localization::Language getUserLanguage(const jwt::Token& token) = 0;
    // The token the console hands on for single sign-on.
    virtual std::string getSsoToken(const jwt::Token& token) = 0;
    // A staff account of the maker.
    virtual bool isQolUser(const jwt::Token& token) = 0;
    // Replaces reply with the login reply of the token.
    virtual void openSession(const jwt::Token& token, HttpReply& reply) = 0;
    // True when this call closed the session; the provider may add headers to reply.
    virtual bool closeSession(const jwt::Token& token, HttpReply& reply) = 0;
};

}  // namespace web
