#include "web/publicapi/BodyReaders.h"

#include <cmath>
#include <string_view>

#include "common/json/JsonObject.h"
#include "web/api/ApiError.h"
#include "web/handlers/RequestJsonBody.h"

namespace api_helper
{
namespace
{

[[noreturn]] void refuse()
{
    throw ApiError(400, api_message::IncorrectBodyParameter);
}

// "1", "001", "+1" are true; "0", "-0", "+00" false; anything else is no boolean.
bool boolOfText(std::string_view text)
{
    if (text.empty())
        refuse();
    const char last = text.back();
    if (last != '0' && last != '1')
        refuse();
    std::string_view rest = text.substr(0, text.size() - 1);
    if (!rest.empty() && (rest.front() == '+' || (rest.front() == '-' && last == '0')))
        rest.remove_prefix(1);
    for (const char c : rest)
        if (c != '0')
            refuse();
    return last == '1';
}

}  // namespace

std::optional<bool> readBodyBool(const utils::JsonValuePtr& body, const char* name)
{
    const utils::JsonValuePtr value = web::jsonMember(body, name);
    if (!value)
        return std::nullopt;
    switch (value->kind())
    {
    case utils::JsonValue::True:
        return true;
    case utils::JsonValue::False:
        return false;
    case utils::JsonValue::Int:
    case utils::JsonValue::UInt:
        return value->intValue() != 0;
    case utils::JsonValue::Double:
        return value->doubleValue() != 0.0 || std::isnan(value->doubleValue());
    case utils::JsonValue::String:
        return boolOfText(value->text());
    default:
        refuse();
    }
}

std::optional<std::string> readBodyString(const utils::JsonValuePtr& body, const char* name)
{
    const utils::JsonValuePtr value = web::jsonMember(body, name);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        refuse();
    return value->text();
}

}  // namespace api_helper
