#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace utils::xml
{

// Documents are held as UTF-8; names and texts are compared and reported as UTF-16, the unit the
// rule editor counts in.

// The position of a node in the text it was parsed from, in UTF-16 units: 0 for an empty node
// and -1 for a node that was not parsed from a text or whose name was changed to a longer one.
std::int64_t nodeOffset(const pugi::xml_node& node);

// Remembers the text a document was parsed from, for as long as the returned handle lives, so
// that positions stay exact where the parser has rewritten its buffer (escapes, line ends). Only
// for a document parsed from UTF-8, whose buffer is a copy of the text.
std::shared_ptr<const std::string> rememberSourceText(const pugi::xml_document& document, std::string_view utf8Text);

// Same length in UTF-16 units and equal unit by unit after upper-casing with the process locale.
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) noexcept;
bool nameEqualsIgnoreCase(const char* utf8Name, std::u16string_view wanted);

// The first child of any type whose name equals the wanted one without regard to case; an empty
// node when there is none.
pugi::xml_node findChildIgnoreCase(const pugi::xml_node& node, std::u16string_view name);

// Whether the node's first child is an element (a node with a name and no value).
bool startsWithElement(const pugi::xml_node& node);

// The node's name and the value of its first character-data child, as UTF-16.
std::u16string wideName(const pugi::xml_node& node);
std::u16string wideText(const pugi::xml_node& node);
// The value of an attribute (exact name) as UTF-16; empty when absent.
std::u16string wideAttribute(const pugi::xml_node& node, const char* name);

// White space (the process locale's) removed at both ends.
std::u16string trimmed(std::u16string_view text);

// The subtree printed as UTF-8 with the given indent and pugixml format flags, at depth 0.
std::string nodeToString(const pugi::xml_node& node, const char* indent, unsigned int formatFlags);

// Puts <?xml version="1.0" encoding="utf-8"?> in front of a document that has no declaration.
void ensureUtf8Declaration(pugi::xml_document& document);

}  // namespace utils::xml
