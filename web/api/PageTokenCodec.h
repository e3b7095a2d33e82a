#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace api_helper
{

// The text forms the page and delta tokens share. A token is the standard base64 of a short ASCII
// text, written without '=' padding.
std::string encodeTokenText(std::string_view text);

// Decodes a token; trailing '=' are dropped first, so padded and unpadded tokens both decode. Nothing
// for any other character outside the alphabet or an impossible length.
std::optional<std::string> decodeTokenText(std::string_view token);

// The leading decimal number of a text as the C library reads one: white space, an optional sign,
// then digits up to the first other character. Nothing without digits or outside the 64-bit range.
std::optional<std::int64_t> leadingInteger(std::string_view text);

// The number a page token leads with: the leading integer of its decoded text up to the first ';'.
std::optional<std::int64_t> tokenFirstNumber(std::string_view token);

// The number when it lies within the signed 32-bit range.
std::optional<std::int32_t> narrowToInt32(std::optional<std::int64_t> number);

}  // namespace api_helper
