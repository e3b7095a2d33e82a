#pragma once

#include <string>
#include <string_view>

namespace utils
{

// The scrambled form agents ask for with "base64-with-xor": every byte XORed with byte (i mod 51) of a key
// the agents share, then Base64 with the RFC 4648 alphabet and no '=' padding. This hides rule texts from a
// casual look at the traffic; it protects nothing.
std::string xorBase64Encode(std::string_view bytes);

// The reverse, for tests and tools; empty when the text is not Base64.
std::string xorBase64Decode(std::string_view text);

}  // namespace utils
