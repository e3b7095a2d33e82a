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

// Text from outside (a peer's request, a file) made fit for one log line: backslash, CR, LF and tab
// become \\, \r, \n and \t; every other control byte, C1 control (U+0080-U+009F), line or paragraph
// separator (U+2028, U+2029) and byte that is not part of valid UTF-8 becomes \xHH, byte by byte.
// At most maxBytes of output, never cutting an escape or a character; a cut text ends in
// "...(N more bytes)", N counted in the input.
std::string escapeForLog(std::string_view text, std::size_t maxBytes);
// The same without the mark of a cut: appends to out and returns how many input bytes it wrote.
std::size_t appendEscapedForLog(std::string& out, std::string_view text, std::size_t maxBytes);

}  // namespace utils
