#include "app/application/ConnectorOfflineClearing.h"

#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/utils/TextEscaping.h"

namespace application
{

std::optional<std::string> connectorOfflineClearingReply(std::string_view requestBody, const std::string& configured)
{
    const JsonValuePtr root = JsonValue::parseTextDefault(requestBody);
    const JsonValuePtr value = root->isObject() ? root->asObject().find("clearOffline") : JsonValuePtr();
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throw JsonParserError(0, "The value can not be converted to string type");
    if (value->asString() == configured)
        return std::nullopt;
    return R"({"clearOffline":{"value":")" + utils::jsonEscape(configured) + R"("}})";
}

}  // namespace application
