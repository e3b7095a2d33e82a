#include "web/publicapi/MemberShaping.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/split.hpp>

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "web/publicapi/PublicBody.h"

namespace api_helper
{
namespace
{

void renameIn(utils::JsonObject& object, std::span<const NamePair> pairs)
{
    for (const auto& [from, to] : pairs)
    {
        utils::JsonValuePtr value = object.find(from);
        if (!value)
            continue;
        object.members().erase(object.members().find(from));
        object.set(std::string(to), std::move(value));
    }
}

bool isListed(std::string_view name, std::span<const std::string> first, std::span<const std::string> second)
{
    return std::find(first.begin(), first.end(), name) != first.end() ||
           std::find(second.begin(), second.end(), name) != second.end();
}

}  // namespace

void keepMembers(utils::JsonValuePtr& object, std::span<const std::string_view> names)
{
    if (!object || !object->isObject())
        return;
    auto kept = std::make_shared<utils::JsonObject>();
    for (std::string_view name : names)
        if (utils::JsonValuePtr value = object->asObject().find(name))
            kept->set(std::string(name), std::move(value));
    object = std::move(kept);
}

void renameMembers(utils::JsonValuePtr& object, std::span<const NamePair> topPairs,
                   std::span<const NamePair> elementPairs)
{
    if (!object || !object->isObject())
        return;
    utils::JsonObject& top = object->asObject();
    if (!elementPairs.empty())
        for (auto& [name, value] : top.members())
            if (value && value->isArray())
                for (const utils::JsonValuePtr& element : value->asArray().elements())
                    if (element && element->isObject())
                        renameIn(element->asObject(), elementPairs);
    renameIn(top, topPairs);
}

void selectMembers(utils::JsonValuePtr& object, const QueryParameters& parameters,
                   std::span<const std::string> defaultFields, std::span<const std::string> extraFields)
{
    if (!object || !object->isObject())
        return;
    if (parameters.select && *parameters.select == "*")
        return;
    std::vector<std::string> asked;
    std::vector<std::string_view> names;
    if (!parameters.select)
        names.assign(defaultFields.begin(), defaultFields.end());
    else
    {
        boost::algorithm::split(asked, *parameters.select, [](char c) { return c == ','; });
        for (const std::string& name : asked)
            if (isListed(name, defaultFields, extraFields))
                names.push_back(name);
    }
    keepMembers(object, names);
}

void mapSelectNames(QueryParameters& parameters, std::span<const NamePair> pairs)
{
    if (!parameters.select || *parameters.select == "*")
        return;
    std::vector<std::string> names;
    boost::algorithm::split(names, *parameters.select, [](char c) { return c == ','; });
    for (std::string& name : names)
        for (const auto& [internal, published] : pairs)
            if (name == published)
                name = internal;
    parameters.select = boost::algorithm::join(names, ",");
}

void mergeFirstEntity(std::string_view gridReply, utils::JsonValuePtr& object)
{
    const utils::JsonValuePtr reply = parseBodyJson(gridReply);
    if (!reply || !reply->isObject() || !object || !object->isObject())
        return;
    const utils::JsonValuePtr entities = reply->asObject().find("entities");
    if (!entities || !entities->isArray())
        return;
    for (const utils::JsonValuePtr& entity : entities->asArray().elements())
        if (entity && entity->isObject())
            for (const auto& [name, value] : entity->asObject().members())
                object->asObject().set(name, value);
}

std::int64_t readTotalCount(std::string_view gridReply)
{
    try
    {
        const utils::JsonValuePtr reply = parseBodyJson(gridReply);
        if (!reply || !reply->isObject())
            return 0;
        const utils::JsonValuePtr count = reply->asObject().find("totalCount");
        return count ? count->asInt() : 0;
    }
    catch (const std::exception&)
    {
        return 0;
    }
}

}  // namespace api_helper
