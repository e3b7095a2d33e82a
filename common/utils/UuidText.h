#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/uuid/uuid.hpp>

namespace utils
{

// Reads a UUID: 32 hexadecimal digits, either all in a row or in the 8-4-4-4-12 grouping, optionally
// in braces; nothing else around them. Throws std::runtime_error ("Invalid UUID string at position
// N: ...") for anything else.
boost::uuids::uuid parseUuid(std::string_view text);
boost::uuids::uuid parseUuid(std::u16string_view text);

// The same without the exception; the nil UUID counts as absent unless allowNil.
std::optional<boost::uuids::uuid> tryParseUuid(std::string_view text, bool allowNil);

// Comma-separated UUIDs, not trimmed; the first invalid element throws. An empty text is an empty list.
std::vector<boost::uuids::uuid> parseUuidList(std::string_view text);

// A UUID from the raw JSON text of a string value ("\"...\""). Throws std::bad_cast when the text is
// not a JSON string and std::runtime_error when the content is no UUID.
boost::uuids::uuid uuidFromJsonString(const std::string& json);

// The 36-character lower-case 8-4-4-4-12 text.
std::string toUuidString(const boost::uuids::uuid& uuid);
std::u16string toUuidWString(const boost::uuids::uuid& uuid);

// The text of the UUID, or nothing for the nil UUID.
std::optional<std::string> toOptionalUuidString(const boost::uuids::uuid& uuid);

}  // namespace utils
