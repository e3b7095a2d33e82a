/*
 * Builds a 16-byte identifier from its arguments alone, so equal inputs give equal bytes. The
 * digest is computed first, then time, digest and alarm number are put in place. Numbers are
 * written by shifting, so the host's byte order has no effect.
 */
#include "rules/language/AlarmIdentifier.h"

#include <cstring>
#include <vector>

#include "common/utils/FileUtils.h"

namespace rules
{
namespace
{

void alarmIdPutLittleEndian32(std::uint8_t* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

AlarmIdentifier makeAlarmIdentifier(std::int32_t alarmNumber, std::int64_t time, const std::optional<AlarmHash>& hash,
                                    std::int32_t value)
{
    // Room for the largest input, 20 hash bytes plus 4 value bytes; without a hash the value
    // starts at offset 0 and only 4 bytes are digested.
    std::uint8_t digestInput[24];
    std::size_t inputSize = 0;
    if (hash)
    {
        std::memcpy(digestInput, hash->data(), hash->size());
        inputSize = hash->size();
    }
    alarmIdPutLittleEndian32(digestInput + inputSize, static_cast<std::uint32_t>(value));
    inputSize += 4;

    utils::Sha1Digest digest{};
    utils::computeSha1(digest, digestInput, inputSize);

    AlarmIdentifier id{};
    // C++ division truncates toward zero, which is what the stored identifiers were made with.
    const std::int64_t seconds = time / 10'000'000;
    // A time of -15,000,000 ticks gives -1 second, stored as four 0xFF bytes.
    alarmIdPutLittleEndian32(id.data(), static_cast<std::uint32_t>(static_cast<std::uint64_t>(seconds)));
    std::memcpy(id.data() + 4, digest.data(), 8);
    // This must follow the digest copy, which fills bytes 4 to 11. The low four bits survive: 0x5C
    // becomes 0x8C.
    id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x80);
    id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);
    alarmIdPutLittleEndian32(id.data() + 12, static_cast<std::uint32_t>(alarmNumber));
    return id;
}

}  // namespace rules
