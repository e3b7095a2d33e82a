#include "web/handlers/RequestJsonBody.h"

#include <optional>
#include <string_view>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/UuidText.h"

namespace web::request_json_body_detail
{

bool isClassicSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isClassicSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isClassicSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace web::request_json_body_detail

namespace web
{

utils::JsonValuePtr parseJsonBody(HttpRequestBodyView body)
{
    const std::string_view text = request_json_body_detail::trimmed(body.text());
    if (text.empty())
        return nullptr;
    utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(text);
    const utils::JsonObject& object = root->asObject();
    if (auto inner = object.find("body"); inner && inner->isObject())
        return inner;
    return root;
}

utils::JsonValuePtr parseTopLevelJsonBody(HttpRequestBodyView body)
{
    const std::string_view text = request_json_body_detail::trimmed(body.text());
    if (text.empty())
        return nullptr;
    utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(text);
    if (!root || !root->isObject())
        throw utils::JsonParserError(0, "The request body is no JSON object");
    return root;
}

std::string getSessionContextVariant(const utils::JsonValuePtr& body)
{
    if (!body)
        return {};
    auto member = body->asObject().find("sessionContextVariant");
    return member ? member->asString() : std::string();
}

bool isTotalCountRequest(const utils::JsonValuePtr& body)
{
    return getSessionContextVariant(body) == "totalCount";
}

boost::uuids::uuid getSessionId(const utils::JsonValuePtr& body, const boost::uuids::uuid& defaultId)
{
    if (!body)
        return defaultId;
    auto member = body->asObject().find("sessionId");
    if (!member)
        return defaultId;
    // A session id that names no session is a malformed request, as a member of the wrong kind is.
    const std::optional<boost::uuids::uuid> session = utils::tryParseUuid(member->asString(), true);
    if (!session)
        throw utils::JsonParserError(member->line(), "The value can not be converted to UUID type");
    return *session;
}

}  // namespace web
