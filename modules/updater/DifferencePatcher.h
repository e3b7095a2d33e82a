#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater
{
namespace patch
{
// The base is not the file the difference was made from (its length or CRC differ).
constexpr std::uint32_t kBaseMismatch = 0x101D;
// The difference is damaged: an unknown operation, a range outside the base, or a result that is not the one it
// describes.
constexpr std::uint32_t kDamaged = 0x1012;
constexpr std::uint32_t kTooLarge = 0x3101;
}  // namespace patch

// Applies a difference package's payload to the bytes of the build it was made from. The payload is "KDIF", then
// the base's length and CRC-32 and the result's length and CRC-32 (32-bit little-endian each), then operations to
// the end: 'C', offset and length (copy from the base) or 'I', length and that many bytes (insert). Nothing larger
// than maxBytes is built.
std::uint32_t applyDifference(std::string_view base, std::string_view difference, std::uint64_t maxBytes,
                              std::string& result);

}  // namespace updater
