#pragma once

#include <string>
#include <vector>

#include "common/json/JsonValue.h"

namespace web
{

// The tags a request attaches to and detaches from an object, in the order given.
struct TagsDiff
{
    std::vector<std::string> added;
    std::vector<std::string> removed;
};

// The arrays "added" and "removed" of the body, both required (looked up in that order); a missing
// member or an element that is no string throws utils::JsonParserError.
TagsDiff getTagsDiff(const utils::JsonValuePtr& body);

// True when a tag name holds a comma, which the incident tag lists cannot store.
bool anyContainsComma(const std::vector<std::string>& texts);

}  // namespace web
