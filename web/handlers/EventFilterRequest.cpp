#include "web/handlers/EventFilterRequest.h"

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "events/stored/DateEventFilter.h"
#include "events/stored/EventFilterSet.h"

namespace web
{

namespace
{

using utils::JsonObject;
using utils::JsonValuePtr;

constexpr const char* kDefaultResolutionDate = "0001-01-01";

JsonValuePtr filterTree(const JsonValuePtr& document)
{
    if (!document)
        return {};
    const JsonValuePtr local = document->asObject().find("localFilters");
    if (!local)
        return {};
    return local->asObject().find("filterTree");
}

// The member whose name sorts first (the object keeps its members ordered by name), and whether it is
// named so, in the document's own case rule.
struct FirstMember
{
    const JsonObject* object = nullptr;
    const JsonObject::Members::value_type* member = nullptr;

    explicit operator bool() const noexcept { return member != nullptr; }
    bool named(std::string_view name) const
    {
        const auto less = object->members().key_comp();
        return !less(member->first, name) && !less(name, member->first);
    }
};

FirstMember firstMember(const JsonValuePtr& element)
{
    const JsonObject& object = element->asObject();
    const JsonObject::Members& members = object.members();
    return FirstMember{&object, members.empty() ? nullptr : &*members.begin()};
}

std::string stringOf(const JsonValuePtr& condition, const char* name)
{
    return JsonObject::get(condition, name)->asString();
}

// "%d-%d-%d %d:%d:%d" with whatever follows the seconds ignored; the fields checked against their
// calendar ranges (the day only against 1 to 31).
std::optional<std::tm> parseDate(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &year, &month, &day, &hour, &minute, &second, &consumed) != 6)
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day;
    date.tm_hour = hour;
    date.tm_min = minute;
    date.tm_sec = second;
    return date;
}

std::optional<LikeFilter> readLikeFilter(const JsonValuePtr& document, std::string_view column)
{
    const std::vector<JsonValuePtr> conditions = findFilterConditions(document, column);
    if (conditions.size() != 1)
        return std::nullopt;
    const JsonObject& condition = conditions.front()->asObject();
    if (const JsonValuePtr like = condition.find("LIKE"))
        return LikeFilter{like->asString(), true};
    if (const JsonValuePtr notLike = condition.find("NOTLIKE"))
        return LikeFilter{notLike->asString(), false};
    return std::nullopt;
}

}  // namespace

std::vector<JsonValuePtr> findFilterConditions(const JsonValuePtr& document, std::string_view column,
                                               std::string_view groupKey)
{
    std::vector<JsonValuePtr> conditions;
    const JsonValuePtr tree = filterTree(document);
    if (!tree)
        return conditions;
    const JsonObject& treeObject = tree->asObject();
    const JsonValuePtr group = treeObject.find(groupKey);
    if (!group)
    {
        const FirstMember first = firstMember(tree);
        if (first && first.named(column))
            conditions.push_back(first.member->second);
        return conditions;
    }
    for (const JsonValuePtr& element : group->asArray().elements())
    {
        const FirstMember first = firstMember(element);
        if (!first)
            continue;
        if (first.named(column))
        {
            conditions.push_back(first.member->second);
            continue;
        }
        if (!first.named(groupKey))
            continue;
        // One level of nesting only.
        for (const JsonValuePtr& nested : first.member->second->asArray().elements())
        {
            const FirstMember inner = firstMember(nested);
            if (inner && inner.named(column))
                conditions.push_back(inner.member->second);
        }
    }
    return conditions;
}

bool readIncludeSubprocesses(const JsonValuePtr& document)
{
    const std::vector<JsonValuePtr> conditions = findFilterConditions(document, "includeSubprocesses");
    if (conditions.size() != 1)
        return false;
    return JsonObject::get(conditions.front(), "EQ")->asInt() != 0;
}

std::optional<OperationTypes> readOperationTypes(const JsonValuePtr& document)
{
    const std::vector<JsonValuePtr> conditions = findFilterConditions(document, "operationType");
    if (conditions.empty())
        return OperationTypes{};
    const JsonObject& condition = conditions.front()->asObject();
    OperationTypes result;
    JsonValuePtr values = condition.find("EQ");
    if (!values)
    {
        values = condition.find("NE");
        result.equal = false;
    }
    if (!values)
        return std::nullopt;
    const auto& elements = values->asArray().elements();
    if (elements.empty())
        return std::nullopt;
    for (const JsonValuePtr& element : elements)
        result.types.push_back(static_cast<std::uint8_t>(JsonObject::get(element, "value")->asInt() & 0xFF));
    return result;
}

std::optional<LikeFilter> readPathFilter(const JsonValuePtr& document)
{
    return readLikeFilter(document, "path");
}

std::optional<LikeFilter> readProcessNameFilter(const JsonValuePtr& document)
{
    return readLikeFilter(document, "processName");
}

void addTimestampFilter(da::EventFilterSet& filters, const JsonValuePtr& document)
{
    const std::vector<JsonValuePtr> conditions = findFilterConditions(document, "timestamp");
    std::optional<std::string> lowerText;
    std::optional<std::string> upperText;
    if (conditions.size() == 1)
    {
        const JsonObject& condition = conditions.front()->asObject();
        if (const JsonValuePtr upper = condition.find("LE"))
            upperText = upper->asString();
        else if (const JsonValuePtr lower = condition.find("GE"))
            lowerText = lower->asString();
        else
            return;
    }
    else if (conditions.size() == 2)
    {
        lowerText = stringOf(conditions[0], "GE");
        upperText = stringOf(conditions[1], "LE");
    }
    else
        return;

    std::optional<std::tm> lower;
    std::optional<std::tm> upper;
    if (lowerText && !(lower = parseDate(*lowerText)))
        return;
    if (upperText && !(upper = parseDate(*upperText)))
        return;
    filters.add(std::make_shared<da::DateEventFilter>(lower, upper));
    filters.sort();
}

bool readSubgroupsFlag(const JsonValuePtr& document)
{
    if (!document || !document->isObject())
        return false;
    const JsonValuePtr local = document->asObject().find("localFilters");
    if (!local || !local->isObject())
        return false;
    const JsonValuePtr subgroups = local->asObject().find("subgroups");
    return subgroups && subgroups->kind() == utils::JsonValue::True;
}

std::string readResolutionDate(const JsonValuePtr& document, bool topLevel)
{
    if (!document)
        return kDefaultResolutionDate;
    if (topLevel)
    {
        const JsonValuePtr date = document->asObject().find("resolved_bytime_timerange");
        return date ? date->asString() : std::string(kDefaultResolutionDate);
    }
    const std::vector<JsonValuePtr> conditions = findFilterConditions(document, "resolved_bytime_timerange");
    if (conditions.size() != 1)
        return kDefaultResolutionDate;
    return stringOf(conditions.front(), "GE");
}

}  // namespace web
