/*
 * Looks into the JSON body of a computers or groups request for members whose text cannot be read
 * as a UUID or that hold a literal true, and quotes text for SQL. The readers tell an unreadable
 * member from an absent one: an absent member gives false.
 */
#include "web/handlers/ComputerListRequest.h"

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/utils/UuidText.h"
#include "web/handlers/RequestJsonBody.h"

namespace web
{

bool hasUnreadableGroupUuid(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr id = jsonMember(body, "groupId");
    // A JSON null counts as no groupId, so the groupUuid is then still examined.
    if (id && !id->isNull())
        return false;
    const utils::JsonValuePtr uuid = jsonMember(body, "groupUuid");
    return uuid && uuid->isString() && !utils::tryParseUuid(uuid->text(), true);
}

bool hasUnreadableAccessRight(const utils::JsonValuePtr& body)
{
    const utils::JsonValuePtr right = jsonMember(body, "accessRight");
    // Any shape other than an array of exactly two elements is not judged here and gives false.
    if (!right || !right->isArray() || right->asArray().elements().size() != 2)
        return false;
    const utils::JsonValuePtr& first = right->asArray().elements().front();
    return first && first->isString() && !utils::tryParseUuid(first->text(), true);
}

bool hasTrueMember(const utils::JsonValuePtr& body, std::string_view name)
{
    const utils::JsonValuePtr member = jsonMember(body, name);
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
