#include "web/handlers/SearchTaskQuery.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"

namespace web
{
namespace
{

struct Allowed
{
    std::string_view key;
    std::initializer_list<std::string_view> values;
};

const std::initializer_list<Allowed> kLookupsOfDisplay = {
    {"Computers", {"Computers", "Executables", "Processes", "Events", "Alarms"}},
    {"Executables", {"Executables", "Processes", "Events", "Alarms"}},
    {"Processes", {"Processes", "Events", "Alarms"}},
    {"Events", {"Events"}},
    {"Alarms", {"Executables", "Processes", "Events", "Alarms"}},
    {"Scripts", {"Scripts"}},
};

const std::initializer_list<Allowed> kAttributesOfLookup = {
    {"Computers", {"Name", "Description", "IpAddress", "MacAddress", "Comment"}},
    {"Executables",
     {"Name", "Sha1", "VersionInfo", "Signer", "Origins", "DropperSha1", "DropperSha256", "Comment", "Sha256", "MD5",
      "Note"}},
    {"Processes", {"CommandLine", "Comment", "Name", "Note"}},
    {"Events", {"Argument"}},
    {"Alarms", {"RuleName", "Comment", "Note"}},
    {"Scripts", {"CommandLine"}},
};

bool sameIgnoringCase(std::string_view left, std::string_view right)
{
    return std::ranges::equal(left, right,
                              [](unsigned char a, unsigned char b) { return std::toupper(a) == std::toupper(b); });
}

void requireAllowed(const std::initializer_list<Allowed>& table, std::string_view key, std::string_view value)
{
    for (const Allowed& row : table)
        if (sameIgnoringCase(row.key, key))
            for (const std::string_view allowed : row.values)
                if (sameIgnoringCase(allowed, value))
                    return;
    throw std::runtime_error("Invalid search task query: display & lookup fields don't match!");
}

}  // namespace

SearchTaskQuery parseSearchTaskQuery(std::string_view text)
{
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(text, true);
    SearchTaskQuery query;
    utils::JsonObject::getString(root, "display", query.display);
    if (const utils::JsonValuePtr simple = root->asObject().find("simple"))
    {
        utils::JsonObject::getString(simple, "lookup", query.lookup);
        requireAllowed(kLookupsOfDisplay, query.display, query.lookup);
        utils::JsonObject::getString(simple, "attribute", query.attribute);
        requireAllowed(kAttributesOfLookup, query.lookup, query.attribute);
        utils::JsonObject::getString(simple, "value", query.value);
    }
    else if (root->asObject().find("complex"))
        query.lookup = "Events";
    return query;
}

std::string searchResultsQueryName(const SearchTaskQuery& query)
{
    std::string name = "searchResults" + query.display;
    if (query.lookup != query.display)
        name += query.lookup;
    if (query.attribute == "IpAddress" || query.attribute == "MacAddress")
        name += query.attribute;
    return name;
}

}  // namespace web
