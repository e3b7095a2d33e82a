#pragma once

#include <cstdint>
#include <string_view>

namespace rules
{

// The account type number (User 1, Group 2, ... LogonSession 11; the empty text 0) of a rule's value
// text, compared whole and ignoring case. False, with `value` untouched, for any other text.
bool parseSidNameUse(std::u16string_view text, std::int32_t& value);
// The same for an integer property's value.
bool parseSidNameUse(std::u16string_view text, std::int64_t& value);

}  // namespace rules
