#include "web/handlers/ComputerListRequest.h"

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/UuidText.h"

namespace web
{

namespace
{

utils::JsonValuePtr findMember(const utils::JsonValuePtr& value, std::string_view name)
{
    return value && value->isObject() ? value->asObject().find(name) : nullptr;
}

// The member of the object whose name sorts first, and its name; none for an empty or non-object value.
const utils::JsonObject::Members::value_type* firstMember(const utils::JsonValuePtr& value)
{
    if (!value || !value->isObject() || value->asObject().members().empty())
        return nullptr;
    return &*value->asObject().members().begin();
}

}  // namespace

bool readSubgroupsFlag(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr flag = findMember(findMember(body, "localFilters"), "subgroups");
    if (!flag || (flag->kind() != utils::JsonValue::True && flag->kind() != utils::JsonValue::False))
        return false;
    return flag->kind() == utils::JsonValue::True;
}

std::vector<utils::JsonValuePtr> findFilterConditions(const utils::JsonValuePtr& body, std::string_view column)
{
    std::vector<utils::JsonValuePtr> conditions;
    const utils::JsonValuePtr tree = findMember(findMember(body, "localFilters"), "filterTree");
    if (!tree || !tree->isObject())
        return conditions;
    const utils::JsonValuePtr group = tree->asObject().find("AND");
    if (!group)
    {
        if (const auto* first = firstMember(tree); first && first->first == column)
            conditions.push_back(first->second);
        return conditions;
    }
    if (!group->isArray())
        return conditions;
    for (const utils::JsonValuePtr& element : group->asArray().elements())
    {
        const auto* first = firstMember(element);
        if (!first)
            continue;
        if (first->first == column)
        {
            conditions.push_back(first->second);
        }
        else if (first->first == "AND" && first->second && first->second->isArray())
        {
            for (const utils::JsonValuePtr& nested : first->second->asArray().elements())
                if (const auto* inner = firstMember(nested); inner && inner->first == column)
                    conditions.push_back(inner->second);
        }
    }
    return conditions;
}

std::string readResolutionDate(const utils::JsonValuePtr& body)
{
    const std::vector<utils::JsonValuePtr> conditions = findFilterConditions(body, "resolved_bytime_timerange");
    if (conditions.size() != 1)
        return "0001-01-01";
    return utils::JsonObject::get(conditions.front(), "GE")->asString();
}

bool hasUnreadableGroupUuid(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr id = findMember(body, "groupId");
    if (id && !id->isNull())
        return false;
    const utils::JsonValuePtr uuid = findMember(body, "groupUuid");
    return uuid && uuid->isString() && !utils::tryParseUuid(uuid->text(), true);
}

bool hasUnreadableAccessRight(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr right = findMember(body, "accessRight");
    if (!right || !right->isArray() || right->asArray().elements().size() != 2)
        return false;
    const utils::JsonValuePtr& first = right->asArray().elements().front();
    return first && first->isString() && !utils::tryParseUuid(first->text(), true);
}

bool hasTrueMember(const utils::JsonValuePtr& body, std::string_view name)
{
    const utils::JsonValuePtr member = findMember(body, name);
    return member && member->kind() == utils::JsonValue::True;
}

std::string sqlStringLiteral(std::string_view text)
{
    std::string literal = "'";
    for (const char c : text)
    {
        // MariaDB reads a backslash as an escape inside a literal, so it is doubled as well.
        if (c == '\'' || c == '\\')
            literal += c;
        literal += c;
    }
    literal += '\'';
    return literal;
}

}  // namespace web
