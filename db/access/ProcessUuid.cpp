/*
 * Reads module hash pairs and builds a repeatable process UUID from start time, executable hash,
 * discriminator and pid. Equal inputs give equal bytes, so a caller can derive the UUID again and
 * compare it.
 */
#include "db/access/ProcessUuid.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/utils/FileUtils.h"
#include "db/ResultSet.h"
#include "db/access/DigestColumn.h"

namespace da
{

namespace
{

void putLittleEndian(std::uint8_t* out, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

utils::UniqueModuleIdentifier readModuleHashColumns(dbc::ResultSet& rows, std::uint32_t sha1Column)
{
    return utils::UniqueModuleIdentifier(da::readDigestColumn<20>(rows, sha1Column),
                                         da::readDigestColumn<32>(rows, sha1Column + 1));
}

boost::uuids::uuid deriveProcessUuid(std::int64_t startTicks,
                                     const std::optional<utils::UniqueModuleIdentifier::Sha1Digest>& executableSha1,
                                     std::uint32_t discriminator, std::uint32_t pid)
{
    std::vector<std::uint8_t> hashed;
    // With a hash 20 + 4 = 24 bytes are digested, without one only the four of the discriminator.
    if (executableSha1)
        hashed.assign(executableSha1->begin(), executableSha1->end());
    const std::size_t at = hashed.size();
    hashed.resize(at + 4);
    putLittleEndian(hashed.data() + at, discriminator);
    utils::Sha1Digest digest{};
    utils::computeSha1(digest, hashed.data(), hashed.size());

    boost::uuids::uuid uuid{};
    // Ticks are 100 ns: 16'000'000'000'000'000 gives 1'600'000'000 seconds, 0x5F5E1000, stored as
    // 00 10 5E 5F.
    putLittleEndian(uuid.data, static_cast<std::uint32_t>(startTicks / 10'000'000));
    for (std::size_t i = 0; i < 8; ++i)
        uuid.data[4 + i] = digest[i];
    // The low four digest bits survive beneath version 8: 0x3C becomes 0x8C.
    uuid.data[6] = static_cast<std::uint8_t>((uuid.data[6] & 0x0F) + 0x80);
    // The low six bits survive beneath the variant: 0xF1 becomes 0xB1.
    uuid.data[8] = static_cast<std::uint8_t>((uuid.data[8] & 0x3F) + 0x80);
    putLittleEndian(uuid.data + 12, pid);
    return uuid;
}

}  // namespace da
