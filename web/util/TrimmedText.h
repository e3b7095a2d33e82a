#pragma once

#include <string_view>

namespace web
{

// The text without its leading and trailing ASCII white space: space, tab, line feed, vertical tab, form feed
// and carriage return, what std::isspace takes in the C locale. Other bytes, UTF-8 included, are kept.
std::string_view trimmedText(std::string_view text) noexcept;

}  // namespace web
