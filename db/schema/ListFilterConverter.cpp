/*
 * Collects the button and text filters of a parsed document, edits them in place and writes the
 * whole document back as text when something changed. The collected pointers share their nodes
 * with the document, which is why an edit to a filter shows up in the written text. Elements that
 * are not objects and filters of other types are left alone. A second run finds nothing more to
 * do, since a converted text filter has the type userSelect and a converted button group is no
 * longer active.
 */
#include "db/schema/ListFilterConverter.h"

#include <map>
#include <string_view>
#include <vector>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"

namespace dbc
{

namespace
{

// The old column ids of user-name filters and their columns by UUID.
std::optional<std::string> renamedColumn(std::string_view section, std::string_view id)
{
    // In exclusions the author is the creator, so this case must come before the table, which maps
    // author to authorUuid for the other sections.
    if (section == "exclusions" && id == "author")
        return "creatorUuid";
    static const std::map<std::string_view, std::string_view> renames = {
        {"changedBy", "changedByUuid"}, {"creatorName", "creatorUuid"},   {"author", "authorUuid"},
        {"authorName", "authorUuid"},   {"assigneeName", "assigneeUuid"}, {"ahUser", "ahUserUuid"},
    };
    const auto found = renames.find(id);
    if (found == renames.end())
        return std::nullopt;
    return std::string(found->second);
}

std::optional<std::string> stringMember(const utils::JsonValue& object, const char* name)
{
    // A missing member and a member of another type both give nothing, so callers only ever see
    // real text.
    auto value = object.asObject().find(name);
    if (!value || !value->isString())
        return std::nullopt;
    return value->text();
}

}  // namespace

std::optional<std::string> ListFilterConverter::convert(const std::string& section,
                                                        const utils::JsonValuePtr& document) const
{
    auto common = utils::JsonValue::findPath(document, "localFilters.common");
    if (!common || !common->isArray() || common->asArray().elements().empty())
        return std::nullopt;
    std::vector<utils::JsonValuePtr> buttons;
    std::vector<utils::JsonValuePtr> texts;
    for (const auto& element : common->asArray().elements())
    {
        if (!element || !element->isObject())
            continue;
        const auto type = stringMember(*element, "type");
        if (type == "button")
            buttons.push_back(element);
        else if (type == "text")
            texts.push_back(element);
    }
    // Both results are taken before they are tested; joined directly with ||, the buttons would be
    // left unconverted whenever a text filter had changed.
    const bool textsChanged = convertTextFilters(section, texts);
    const bool buttonsChanged = convertButtonFilters(buttons);
    if (!textsChanged && !buttonsChanged)
        return std::nullopt;
    return utils::JsonValue::writeShared(document);
}

bool ListFilterConverter::convertTextFilters(const std::string& section,
                                             const std::vector<utils::JsonValuePtr>& filters) const
{
    bool changed = false;
    for (const auto& filter : filters)
    {
        const auto id = stringMember(*filter, "id");
        if (!id)
            continue;
        const auto column = renamedColumn(section, *id);
        if (!column)
            continue;
        auto& object = filter->asObject();
        object.set("id", utils::JsonValue::makeString(*column));
        object.set("type", utils::JsonValue::makeString("userSelect"));
        // A name without a console user leaves an empty selection, while a filter without a text
        // value keeps what it has.
        if (const auto userName = stringMember(*filter, "value"))
            object.set("value", utils::JsonValue::makeString(m_lookup(*userName).value_or(std::string())));
        changed = true;
    }
    return changed;
}

bool ListFilterConverter::convertButtonFilters(const std::vector<utils::JsonValuePtr>& filters)
{
    std::map<std::string, std::vector<utils::JsonValuePtr>> groups;
    // The group is the id up to the first colon, so "state:open" belongs to "state". Without a
    // colon find gives npos, and substr then takes the whole id as the group.
    for (const auto& filter : filters)
        if (const auto id = stringMember(*filter, "id"))
            groups[id->substr(0, id->find(':'))].push_back(filter);
    bool changed = false;
    for (const auto& [group, members] : groups)
    {
        // A single button is no group, so it keeps its state even when it is active.
        if (members.size() < 2)
            continue;
        bool allActive = true;
        for (const auto& member : members)
        {
            const auto active = member->asObject().find("active");
            // Only a JSON true counts as active; one member without it keeps the whole group
            // unchanged.
            allActive = allActive && active && active->kind() == utils::JsonValue::True;
        }
        if (!allActive)
            continue;
        for (const auto& member : members)
            member->asObject().set("active", utils::JsonValue::makeInt(0));
        changed = true;
    }
    return changed;
}

}  // namespace dbc
