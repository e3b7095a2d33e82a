#pragma once

#include <cstddef>
#include <cstdint>

#include <pugixml.hpp>

#include "common/localization/LocalizedString.h"

namespace utils::xml
{

// What rule, exclusion and container documents are read with: pugixml's defaults and comments.
inline constexpr unsigned int ruleParseOptions = pugi::parse_default | pugi::parse_comments;

// Loads a text (encoding detected) into the document, replacing what it held. A null text, or a
// text that is not well-formed, throws ParsingError: "No XML code found", or "Parse error:
// \"<what the parser found>\", position: <byte offset>".
void loadXmlOrThrow(pugi::xml_document& document, const char* text, std::size_t size, unsigned int options);

// The message of a parser status.
LocalizedString parseStatusMessage(pugi::xml_parse_status status);
LocalizedString makeXmlParseErrorMessage(LocalizedString statusMessage, std::int64_t offset);

}  // namespace utils::xml
