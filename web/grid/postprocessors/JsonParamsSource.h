/*
 * Holds one JSON value and answers typed lookups by key from it, without changing it.
 */
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "common/json/JsonValue.h"
#include "web/grid/postprocessors/IParamsSource.h"

namespace serialization_pp
{

// The parameters of one post-processor: its member of the request's "postProcessors" object.
class JsonParamsSource : public IParamsSource
{
public:
    explicit JsonParamsSource(utils::JsonValuePtr parameters) : m_parameters(std::move(parameters)) {}

    std::string getString(const std::string& key) const override;
    std::vector<std::string> getStringList(const std::string& key) const override;
    std::unordered_map<std::string, std::string> getStringMap(const std::string& key) const override;

private:
    // Gives null when there are no parameters or they are not an object; the getters read null as
    // an absent key.
    utils::JsonValuePtr member(const std::string& key) const;

    // May be null, in which case the getters return empty values.
    utils::JsonValuePtr m_parameters;
};

}  // namespace serialization_pp
