#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utils
{

// Puts a backslash before every occurrence of token (overlapping ones included) and writes NUL
// characters as "<<NULL>>", the form of the event stream dumps.
std::u16string escapeWithBackslash(const std::u16string& text, const char16_t* token);

// Replaces " & ' < > by their XML entities.
std::string xmlEscape(std::string_view text);

// The text as the inside of a JSON string, without the enclosing quotes.
std::string jsonEscape(std::string_view text);

// Decodes %XX and '+' of a URL query text. Empty when a '%' is not followed by two hexadecimal digits.
std::optional<std::string> urlDecode(const std::string& text);

// True when an SQL text ends inside an apostrophe-quoted literal. With backslashEscapes a backslash
// escapes the next character, as in MySQL.
bool hasOpenQuote(std::string_view text, bool backslashEscapes);

}  // namespace utils
