#pragma once

#include <string>
#include <string_view>

namespace corelib
{

// The runtime's UTF-8 <-> UTF-16 codec; UTF-16 text is held in char16_t units on every platform.

// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);

// UTF-16 to UTF-8. Surrogate pairs become one code point; an unpaired surrogate becomes U+FFFD.
std::string wideToUtf8(std::u16string_view text);
// The same conversion appended to out, for callers that reuse one buffer for many texts.
void appendWideToUtf8(std::string& out, std::u16string_view text);

// UTF-8 to UTF-16. Any invalid sequence (overlong forms, encoded surrogates, code points above
// U+10FFFF, truncated or stray bytes) makes the whole result empty, so callers can tell that the
// text was not UTF-8.
std::u16string utf8ToWide(std::string_view text);

// UTF-8 to UTF-16 for text from peers: each invalid sequence becomes U+FFFD and the rest is kept.
std::u16string utf8ToWideReplacing(std::string_view text);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view text);

}  // namespace corelib
