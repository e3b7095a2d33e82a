#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pugi
{
class xml_node;
}

namespace utils
{

// Trims white space from both ends of an attribute text, then blanks and NUL characters from its end.
void trimAttributeText(std::u16string& text);

// The comma-separated items of an element's text, each trimmed, empty ones dropped, duplicates
// kept, sorted by bytes.
std::vector<std::string> splitSortedList(std::string_view text);
// The same over an element's own character data or its first character-data child.
std::vector<std::string> splitSortedList(const pugi::xml_node& element);

}  // namespace utils
