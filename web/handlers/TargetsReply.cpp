#include "web/handlers/TargetsReply.h"

#include <cstddef>
#include <string_view>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "db/groups/IGroupsManager.h"
#include "web/access/AccessChecker.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/serialization/ComputerWriters.h"

namespace web
{

HttpReply makeTargetsReply(const std::vector<da::Target>& targets, const HandlerAccessContext& access,
                           const jwt::Token& token)
{
    const AccessChecker checker = access.checkerFor(token.getUserUuid());
    std::vector<da::Target> visible;
    for (const da::Target& target : targets)
        if (checker.canAccessObject(access.groups.findById(target.id)))
            visible.push_back(target);
    const std::uint64_t hidden = targets.size() - visible.size();

    utils::JsonSerializer json(false, "");
    json.beginObject();
    json.writeName("targets");
    serializeTargets(json, visible);
    json.writeName("inaccessibleCount");
    json.writeNumber(hidden);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

bool parseTargetIds(HttpRequestBodyView body, std::vector<std::int32_t>& ids)
{
    std::string_view text = body.text();
    const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
    const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(text);
    if (!root || !root->isObject())
        return false;
    const utils::JsonValuePtr targets = root->asObject().find("targets");
    if (!targets)
        return false;
    for (const utils::JsonValuePtr& element : targets->asArray().elements())
        ids.push_back(static_cast<std::int32_t>(element->asInt()));
    return true;
}

}  // namespace web
