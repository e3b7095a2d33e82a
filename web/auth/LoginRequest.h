#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "web/auth/AuthenticationInfo.h"

namespace utils
{
class JsonObject;
class JsonSerializer;
}  // namespace utils

namespace web
{

class HttpReply;

// A login with a one-time token that another console issued.
struct OneTimeTokenLogin
{
    std::string ott;
};

// The web console's login payload. reserved is zeroed here and copied unchanged by the login handler;
// language is always present after parsing.
struct LoginRequest
{
    std::variant<CredentialsLogin, OneTimeTokenLogin> method;
    std::array<std::uint8_t, 16> reserved{};
    std::optional<std::int32_t> language;
};

// The payload as the login route received it. JsonError "Invalid JSON payload. No 'username' or
// 'password'." for a credentials payload without one of them; members of an unexpected kind fall back
// to their defaults.
LoginRequest parseLoginRequest(const utils::JsonObject& payload);

// The name recorded for the login: the user name, or "<product> webconsole user" for a one-time-token
// login. std::bad_variant_access for a request whose method holds no value.
const std::string& loginUserName(const LoginRequest& request);

// A 401 JSON reply whose object the writer fills; an empty writer throws std::bad_function_call.
HttpReply makeUnauthorizedJsonReply(const std::function<void(utils::JsonSerializer*)>& writer);

}  // namespace web
