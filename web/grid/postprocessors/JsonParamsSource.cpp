/*
 * Reads parameters from a JSON value and turns absent or unsuitable ones into empty results. The
 * three getters share member() for the lookup and differ in the conversion that follows.
 */
#include "web/grid/postprocessors/JsonParamsSource.h"

#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"

namespace serialization_pp
{

utils::JsonValuePtr JsonParamsSource::member(const std::string& key) const
{
    if (!m_parameters || !m_parameters->isObject())
        return nullptr;
    return m_parameters->asObject().find(key);
}

std::string JsonParamsSource::getString(const std::string& key) const
{
    // The lookup and the conversion are both inside the try, so a JsonParserError from either
    // gives an empty string. Other exceptions still reach the caller.
    try
    {
        const auto value = member(key);
        return value ? value->asString() : std::string();
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

std::vector<std::string> JsonParamsSource::getStringList(const std::string& key) const
{
    try
    {
        const auto value = member(key);
        return value ? value->asStringVector() : std::vector<std::string>();
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

std::unordered_map<std::string, std::string> JsonParamsSource::getStringMap(const std::string& key) const
{
    try
    {
        const auto value = member(key);
        std::unordered_map<std::string, std::string> result;
        if (!value)
            return result;
        // An error in one element discards the entries collected so far, so the caller gets a
        // whole map or an empty one. A null element becomes an empty string.
        for (const auto& [name, element] : value->asObject().members())
            result.emplace(name, element ? element->asString() : std::string());
        return result;
    }
    catch (const utils::JsonParserError&)
    {
        return {};
    }
}

}  // namespace serialization_pp
