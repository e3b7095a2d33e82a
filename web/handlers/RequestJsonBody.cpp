#include "web/handlers/RequestJsonBody.h"

#include <optional>
#include <string_view>

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/utils/UuidText.h"
#include "web/util/TrimmedText.h"

namespace web
{

utils::JsonValuePtr jsonMember(const utils::JsonValuePtr& value, std::string_view name)
{
    return value && value->isObject() ? value->asObject().find(name) : nullptr;
}

utils::JsonValuePtr parseJsonBody(HttpRequestBodyView body)
{
    const std::string_view text = trimmedText(body.text());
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
    const std::string_view text = trimmedText(body.text());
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
