#pragma once

#include <optional>
#include <string>
#include <variant>

#include "common/localization/Language.h"
#include "web/auth/Token.h"

namespace web
{

// A one-time password of the second factor; remember asks the console to remember the device.
struct OtpCode
{
    std::string otp;
    std::optional<bool> remember;
};

// A login with user name and password, and the second factor when there is one: none, a one-time
// password, or a request to have the code sent by SMS.
struct CredentialsLogin
{
    std::string username;
    std::string password;
    bool domain = false;
    std::variant<std::monostate, OtpCode, bool> secondFactor;
};

// A login with a token instead of credentials: a one-time token, an identity server's authorization
// code, or a bearer token that was registered.
struct TokenLogin
{
    std::string token;
};

// What a login hands to the providers; the provider that recognises the user fills user.
struct AuthenticationInfo
{
    std::variant<CredentialsLogin, TokenLogin> method;
    jwt::Token::UserUuid user;
    std::optional<Localization::Language> language;

    // A second factor that counts: a non-empty one-time password, or an SMS request that is true.
    bool hasSecondFactor() const
    {
        const auto* credentials = std::get_if<CredentialsLogin>(&method);
        if (!credentials)
            return false;
        if (const auto* code = std::get_if<OtpCode>(&credentials->secondFactor))
            return !code->otp.empty();
        if (const auto* sms = std::get_if<bool>(&credentials->secondFactor))
            return *sms;
        return false;
    }
};

}  // namespace web
