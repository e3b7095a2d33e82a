#pragma once

#include <string>
#include <string_view>

namespace web
{

// A search task's definition as the console sent it: which objects the results show ("display") and, for a
// simple search, which objects are looked for ("lookup"), by which attribute and value. A complex search
// looks for events and has neither attribute nor value.
struct SearchTaskQuery
{
    std::string display;
    std::string lookup;
    std::string attribute;
    std::string value;
};

// Reads and validates a definition: display and lookup, and lookup and attribute, must be allowed together
// (compared without regard to case). utils::JsonParserError for a missing member or one of the wrong kind;
// std::runtime_error "Invalid search task query: display & lookup fields don't match!" for a pair that is not
// allowed.
SearchTaskQuery parseSearchTaskQuery(std::string_view text);

// The name of the grid query that lists the results: "searchResults", the display, the lookup when it differs
// from the display, and the attribute when it is "IpAddress" or "MacAddress".
std::string searchResultsQueryName(const SearchTaskQuery& query);

}  // namespace web
