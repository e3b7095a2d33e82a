#pragma once

#include <optional>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace cloudutils
{

// The UUID of a setting's text: 32 hexadecimal digits in either case, optionally with "-" after the 8th,
// 12th, 16th and 20th digits (all four or none), optionally enclosed in "{" and "}", and nothing else, not
// even blanks. A malformed text gives no value; the nil UUID is a value.
std::optional<boost::uuids::uuid> parseUuidSetting(std::u16string_view text);
std::optional<boost::uuids::uuid> parseUuidSetting(std::string_view text);

}  // namespace cloudutils
