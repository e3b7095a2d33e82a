#include "web/auth/LoginRequest.h"

#include <fmt/format.h>

#include "common/json/JsonError.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/Language.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"
#include "web/http/HttpReply.h"

namespace web
{
namespace login_request_detail
{

// Numbers the console may send for a language; 1 and 2 only arrive as tags.
std::int32_t languageFrom(const utils::JsonValuePtr& value)
{
    if (!value)
        return 0;
    if (value->kind() == utils::JsonValue::Int)
    {
        const std::int64_t number = value->intValue();
        return number == 0 || number == 3 || number == 4 || number == 5 ? static_cast<std::int32_t>(number) : 0;
    }
    if (value->kind() == utils::JsonValue::String)
    {
        const auto language = utils::parseLanguageCode(value->text());
        return language ? static_cast<std::int32_t>(*language) : 0;
    }
    return 0;
}

std::string stringOrEmpty(const utils::JsonValuePtr& value)
{
    return value->kind() == utils::JsonValue::String ? value->text() : std::string();
}

}  // namespace login_request_detail

LoginRequest parseLoginRequest(const utils::JsonObject& payload)
{
    LoginRequest request;
    request.language = login_request_detail::languageFrom(payload.find("language"));

    if (const auto ott = payload.find("ott"); ott && ott->kind() == utils::JsonValue::String)
    {
        request.method = OneTimeTokenLogin{ott->text()};
        return request;
    }

    const auto username = payload.find("username");
    const auto password = payload.find("password");
    if (!username || !password)
        throw utils::JsonError("Invalid JSON payload. No 'username' or 'password'.");

    CredentialsLogin credentials;
    credentials.username = login_request_detail::stringOrEmpty(username);
    credentials.password = login_request_detail::stringOrEmpty(password);
    const auto domain = payload.find("domain");
    credentials.domain = domain && domain->kind() == utils::JsonValue::True;

    std::optional<std::string> otp;
    if (const auto value = payload.find("otp"); value && value->kind() == utils::JsonValue::String)
        otp = value->text();
    std::optional<bool> provisionSms;
    if (const auto value = payload.find("requestProvisionSms");
        value && (value->kind() == utils::JsonValue::True || value->kind() == utils::JsonValue::False))
        provisionSms = value->asBool();
    // Only a number counts here: older consoles sent 0 or 1, and a JSON boolean was never meant.
    std::optional<bool> remember;
    if (const auto value = payload.find("remember"); value && value->kind() == utils::JsonValue::Int)
        remember = value->asInt() != 0;

    if (otp)
        credentials.secondFactor = OtpCode{std::move(*otp), remember};
    else if (provisionSms)
        credentials.secondFactor = *provisionSms;

    request.method = std::move(credentials);
    return request;
}

const std::string& loginUserName(const LoginRequest& request)
{
    static const std::string oneTimeTokenUser = fmt::format("{} webconsole user", utils::productDisplayName());
    if (const auto* credentials = std::get_if<CredentialsLogin>(&request.method))
        return credentials->username;
    // std::get throws bad_variant_access for a valueless variant, which is what callers expect.
    std::get<OneTimeTokenLogin>(request.method);
    return oneTimeTokenUser;
}

HttpReply makeUnauthorizedJsonReply(const std::function<void(utils::JsonSerializer*)>& writer)
{
    utils::JsonSerializer serializer(false, std::string());
    serializer.beginObject();
    writer(&serializer);
    serializer.endObject();
    return HttpReply::jsonReply(401, serializer.takeText());
}

}  // namespace web
