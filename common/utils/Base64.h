#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace utils
{

// Base64 with the RFC 4648 alphabet and '=' padding.
std::string encodeBase64(std::string_view bytes);

// Strict decoding: the length must be a multiple of four, padding only at the end, no other
// characters (white space included). Empty when the text is not Base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace utils
