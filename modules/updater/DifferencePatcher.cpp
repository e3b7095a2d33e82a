/*
 * Rebuilds a file from its base and a sequence of copy and insert operations. The base is checked
 * by length and CRC before any operation runs, because the copy offsets only make sense in that
 * exact file, and the finished result is checked the same way. A failure at any point leaves the
 * caller with a code and an empty result.
 */
#include "modules/updater/DifferencePatcher.h"

#include "corelib/runtime/Checksums.h"

namespace updater
{
namespace
{
constexpr std::string_view kDifferenceMagic = "KDIF";
constexpr std::size_t kDifferenceHeader = 20;

// Reads a little-endian word, so the bytes 10 01 00 00 (hex) give 0x110. The position moves only
// on success.
bool readWord(std::string_view bytes, std::size_t& at, std::uint32_t& value)
{
    // Testing the position first keeps the subtraction from wrapping below zero.
    if (at > bytes.size() || bytes.size() - at < 4)
        return false;
    value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    at += 4;
    return true;
}

std::uint32_t crcOf(std::string_view bytes)
{
    return bytes.empty() ? 0 : corelib::crc32Update(bytes.data(), bytes.size(), 0);
}

std::uint32_t buildFromDifference(std::string_view base, std::string_view difference, std::uint64_t maxBytes,
                                  std::string& result)
{
    if (difference.size() < kDifferenceHeader || difference.substr(0, 4) != kDifferenceMagic)
        return patch::kDamaged;
    std::size_t at = 4;
    std::uint32_t baseSize = 0;
    std::uint32_t baseCrc = 0;
    std::uint32_t targetSize = 0;
    std::uint32_t targetCrc = 0;
    // These four answers can go unchecked: the magic and four words take exactly the 20 bytes
    // already required above.
    readWord(difference, at, baseSize);
    readWord(difference, at, baseCrc);
    readWord(difference, at, targetSize);
    readWord(difference, at, targetCrc);
    if (base.size() != baseSize || crcOf(base) != baseCrc)
        return patch::kBaseMismatch;
    // Refused before the reserve, so a huge length in the header costs no memory.
    if (targetSize > maxBytes)
        return patch::kTooLarge;
    result.reserve(targetSize);
    while (at < difference.size())
    {
        const char operation = difference[at++];
        std::uint32_t first = 0;
        std::uint32_t length = 0;
        if (operation == 'C')
        {
            // With a base of 100 bytes, offset 90 allows a length of 10 but not 11.
            if (!readWord(difference, at, first) || !readWord(difference, at, length) || first > base.size() ||
                length > base.size() - first)
                return patch::kDamaged;
            if (result.size() + length > targetSize)
                return patch::kDamaged;
            result.append(base.substr(first, length));
        }
        else if (operation == 'I')
        {
            if (!readWord(difference, at, length) || length > difference.size() - at ||
                result.size() + length > targetSize)
                return patch::kDamaged;
            result.append(difference.substr(at, length));
            at += length;
        }
        else
            return patch::kDamaged;
    }
    return result.size() == targetSize && crcOf(result) == targetCrc ? 0 : patch::kDamaged;
}
}  // namespace

// The result is cleared first, so neither base nor difference may be a view into it.
std::uint32_t applyDifference(std::string_view base, std::string_view difference, std::uint64_t maxBytes,
                              std::string& result)
{
    result.clear();
    const std::uint32_t code = buildFromDifference(base, difference, maxBytes, result);
    // Half a result is no module file.
    if (code != 0)
        result.clear();
    return code;
}

}  // namespace updater
