#include "web/handlers/GroupSelection.h"

#include <string>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/groups/IGroupsManager.h"
#include "web/http/HttpError.h"

namespace web::group_selection_detail
{

groups::INodePtr namedGroup(const utils::JsonObject& request, groups::IGroupsManager& groups, bool& named)
{
    named = true;
    if (utils::JsonValuePtr id = request.find("groupId"); id && !id->isNull())
        return groups.findById(static_cast<int>(id->asInt()));
    if (utils::JsonValuePtr uuid = request.find("groupUuid"); uuid && !uuid->isNull())
    {
        const std::optional<boost::uuids::uuid> parsed = utils::tryParseUuid(uuid->asString(), true);
        return parsed ? groups.findByUuid(*parsed) : nullptr;
    }
    if (utils::JsonValuePtr name = request.find("groupName"); name && !name->isNull())
    {
        const std::vector<groups::INodePtr> found = groups.findNodesByName(utils::toWideReplacing(name->asString()));
        // A group of that name before a computer of the same name.
        for (const groups::INodePtr& node : found)
            if (node && node->isGroup())
                return node;
        return found.empty() ? nullptr : found.front();
    }
    named = false;
    return nullptr;
}

}  // namespace web::group_selection_detail

namespace web
{

groups::INodePtr parseGroupSelection(const utils::JsonValuePtr& request, groups::IGroupsManager& groups)
{
    if (!request || !request->isObject())
        return groups.getRoot();
    const utils::JsonObject& object = request->asObject();
    bool named = false;
    groups::INodePtr node = group_selection_detail::namedGroup(object, groups, named);
    if (!named)
        return groups.getRoot();
    if (!node)
    {
        const utils::JsonValuePtr strict = object.find("strictGroup");
        if (strict && !strict->isNull() && strict->asBool())
            throw HttpError(404);
    }
    return node;
}

std::optional<taliso::AccessRight> parseAccessRight(const utils::JsonValuePtr& body)
{
    if (!body || !body->isObject())
        return std::nullopt;
    const utils::JsonValuePtr member = body->asObject().find("accessRight");
    if (!member || !member->isArray())
        return std::nullopt;
    const auto& elements = member->asArray().elements();
    if (elements.size() != 2 || !elements[0] || !elements[1])
        return std::nullopt;
    const std::optional<boost::uuids::uuid> id = utils::tryParseUuid(elements[0]->asString(), true);
    if (!id || (elements[1]->kind() != utils::JsonValue::Int && elements[1]->kind() != utils::JsonValue::UInt))
        return std::nullopt;
    return taliso::AccessRight{*id, static_cast<std::int32_t>(elements[1]->asInt())};
}

}  // namespace web
