#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace da
{

// A name with its text in the reader's language when the database has one: tags of detections,
// incidents, computers and rules travel this way from the database to the JSON writers.
struct LocalizedName
{
    std::string name;
    std::optional<std::string> localizedName;

    friend bool operator==(const LocalizedName&, const LocalizedName&) = default;
};

// A column holding a JSON array of {"name": ..., "localizedName": ...} objects, in array order. A
// "localizedName" that is absent or null is no translation. JsonParserError for malformed text, a root
// that is not an array, an element that is not an object, a missing "name" and a member of the wrong
// kind; nothing is returned then.
std::vector<LocalizedName> parseJsonArrayColumn(std::string_view text);

}  // namespace da
