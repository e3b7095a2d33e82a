#include "common/utils/XorBase64.h"

#include <array>
#include <cstdint>

#include "common/utils/Base64.h"

namespace utils
{
namespace
{

// The agents hold the same 51 bytes.
constexpr std::array<std::uint8_t, 51> kXorBase64Key = {
    0x5a, 0x13, 0xc7, 0x8e, 0x21, 0xf4, 0x6b, 0x90, 0x3d, 0xa2, 0x57, 0x0c, 0xe9, 0x74, 0xb8, 0x1f, 0x46,
    0xd3, 0x8a, 0x2e, 0x65, 0xfc, 0x09, 0xb1, 0x7e, 0x34, 0xc2, 0x98, 0x5f, 0x03, 0xea, 0x61, 0xad, 0x17,
    0x8c, 0x4b, 0xf0, 0x26, 0x93, 0x5c, 0xd8, 0x0e, 0x71, 0xbf, 0x42, 0xe5, 0x39, 0x86, 0x1a, 0xcd, 0x68};

std::string xorWithKey(std::string_view bytes)
{
    std::string out(bytes);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(static_cast<std::uint8_t>(out[i]) ^ kXorBase64Key[i % kXorBase64Key.size()]);
    return out;
}

}  // namespace

std::string xorBase64Encode(std::string_view bytes)
{
    std::string text = encodeBase64(xorWithKey(bytes));
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::string xorBase64Decode(std::string_view text)
{
    std::string padded(text);
    while (padded.size() % 4 != 0)
        padded.push_back('=');
    const std::optional<std::string> bytes = decodeBase64(padded);
    return bytes ? xorWithKey(*bytes) : std::string();
}

}  // namespace utils
