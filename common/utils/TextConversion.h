#pragma once

#include <string>
#include <string_view>

namespace utils
{

// UTF-16 to UTF-8. Surrogate pairs become one code point; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view text);
// The same conversion appended to out, for callers that reuse one buffer for many texts.
void appendUtf8(std::string& out, std::u16string_view text);

// UTF-8 to UTF-16. Any invalid sequence (overlong forms, encoded surrogates, code points above
// U+10FFFF, truncated or stray bytes) makes the whole result empty, so callers can tell that the
// text was not UTF-8.
std::u16string toWide(std::string_view text);

// UTF-8 to UTF-16 for text from peers: each invalid sequence becomes U+FFFD and the rest is kept.
std::u16string toWideReplacing(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);

// Lower-cases every UTF-16 unit with the C library's towlower (the process locale decides).
void toLowerInPlace(std::u16string& text);

// Equal when the texts differ at most in the case of ASCII letters.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;

}  // namespace utils
