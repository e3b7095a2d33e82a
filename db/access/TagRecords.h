#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/vocabulary/audit/ActionHistoryVocabulary.h"

namespace da
{

// A tag bound to an object: its stored name and, when the database has one, its name in the data
// access's language.
struct TagData
{
    std::string name;
    std::optional<std::string> localizedName;

    bool operator==(const TagData&) const = default;
};

// The tags of an object by tag id.
using TagDataById = std::unordered_map<std::int32_t, TagData>;

// An object that carries a tag.
struct GenericObjectReference
{
    std::int64_t objectId = 0;
    ah::DatabaseObjectType objectType{};

    bool operator==(const GenericObjectReference&) const = default;
};

// What ending every binding of a tag found.
struct RemovedTag
{
    bool executablesBound = false;  // executables carried the tag
};

// How many objects of one type carry a tag.
struct TagObjectCount
{
    ah::DatabaseObjectType objectType{};
    std::int64_t count = 0;

    bool operator==(const TagObjectCount&) const = default;
};

}  // namespace da
