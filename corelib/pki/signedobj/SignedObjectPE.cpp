/*
 * Finds the certificate table of a PE image through its headers, takes the first PKCS #7 entry out
 * of it and hashes the image around the parts a signature cannot cover. Reading the signature and
 * computing the digest each parse the header anew, so neither depends on the other having run. The
 * parse leaves offsets and flags in the object's fields, and the flag getters answer from the last
 * parse. Whether extra data was found comes from two places: the signature read looks inside the
 * table, the digest looks behind it.
 */
#include "corelib/pki/signedobj/SignedObjectPE.h"

#include <cstdlib>
#include <cstring>

#include "corelib/pki/signedobj/SignedFileCheck.h"

namespace corelib
{

namespace
{

// Put together byte by byte, so neither the host's byte order nor the pointer's alignment matters:
// 78 56 34 12 gives 0x12345678.
std::uint32_t peLe32(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t peLe16(const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Frees a malloc'ed buffer on every return path.
struct MallocBuffer
{
    // malloc answers null where new would throw, so the noexcept methods can test bytes and return
    // 12.
    explicit MallocBuffer(std::size_t size) noexcept : bytes(static_cast<std::uint8_t*>(std::malloc(size))) {}
    ~MallocBuffer() { std::free(bytes); }
    MallocBuffer(const MallocBuffer&) = delete;
    MallocBuffer& operator=(const MallocBuffer&) = delete;
    std::uint8_t* bytes;
};

}  // namespace

// The fields below are cleared first, so a parse that fails early leaves no offsets or flags of an
// earlier file behind.
std::int32_t SignedObjectPE::parseHeader(IAuthStream* stream) noexcept
{
    m_fileSize = 0;
    m_tableOffset = 0;
    m_tableSize = 0;
    m_checksumOffset = 0;
    m_directoryOffset = 0;
    m_native = m_forceIntegrity = m_extraData = m_appContainer = false;
    if (stream == nullptr)
        return 18;
    if (stream->Seek(0, 0) != 0)
        return 49;
    m_fileSize = stream->GetSize();
    std::uint8_t dos[64];
    const std::int64_t dosRead = stream->Read(dos, sizeof dos);
    if (dosRead < 0)
        return 19;
    if (dosRead < static_cast<std::int64_t>(sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return 47;
    // Tested after the MZ check, so a large file of another kind answers 47 and not 48. The limit
    // lets file offsets fit the 32-bit fields.
    if (m_fileSize < 0 || m_fileSize > 0xFFFFFFFFLL)
        return 48;
    const auto peOffset = static_cast<std::int32_t>(peLe32(dos + 60));
    if (peOffset == 0 || peOffset > m_fileSize)
        return 47;
    if (stream->Seek(peOffset, 0) != peOffset)
        return 49;
    // These are the 4-byte signature, the 20-byte file header and a 224-byte PE32 optional header.
    // The longer PE32+ header is cut off, but the fields read below end at byte 176 at the latest.
    std::uint8_t pe[248];
    const std::int64_t peRead = stream->Read(pe, sizeof pe);
    if (peRead < 0)
        return 19;
    if (peRead < static_cast<std::int64_t>(sizeof pe) || std::memcmp(pe, "PE\0\0", 4) != 0 || peLe16(pe + 20) == 0)
        return 47;
    const std::uint16_t magic = peLe16(pe + 24);
    if (magic != 0x10B && magic != 0x20B)
        return 47;
    const std::uint8_t* optional = pe + 24;
    const bool plus = magic == 0x20B;
    // The certificate table is data directory 4, so at least five must be declared. The
    // directories start at byte 96 of a PE32 optional header and 112 of a PE32+ one; 4 * 8 bytes
    // further gives 128 and 144.
    if (peLe32(optional + (plus ? 108 : 92)) < 5)
        return 47;
    const std::uint8_t* directory = optional + (plus ? 144 : 128);
    m_tableOffset = peLe32(directory);
    m_tableSize = peLe32(directory + 4);
    // Kept as file offsets: 24 bytes precede the optional header, which has its checksum at byte
    // 64. With peOffset 128 a PE32 image has the checksum at 216 and the directory entry at 280.
    m_checksumOffset = static_cast<std::uint32_t>(peOffset) + 88;
    m_directoryOffset = static_cast<std::uint32_t>(peOffset) + (plus ? 168 : 152);
    const std::uint16_t subsystem = peLe16(optional + 68);
    const std::uint16_t characteristics = peLe16(optional + 70);
    m_native = subsystem == 1 || subsystem == 8;
    m_forceIntegrity = (characteristics & 0x0080) != 0;
    m_appContainer = (characteristics & 0x1000) != 0;
    return 0;
}

bool SignedObjectPE::Recognize(IAuthStream* stream) noexcept
{
    return parseHeader(stream) == 0;
}

std::int32_t SignedObjectPE::GetSignature(IAuthStream* stream, ByteArray& signature) noexcept
{
    m_extraInTable = false;
    const std::int32_t parsed = parseHeader(stream);
    if (parsed != 0)
        return parsed;
    if (m_tableSize == 0)
        return 1;
    if (m_tableSize <= 12)
        return 47;
    if (m_tableSize > kMaxSignatureSize)
        return 20;
    if (static_cast<std::uint64_t>(m_tableOffset) + m_tableSize > static_cast<std::uint64_t>(m_fileSize))
        return 48;
    std::uint64_t entryOffset = m_tableOffset;
    if (stream->Seek(static_cast<std::int64_t>(entryOffset), 0) != static_cast<std::int64_t>(entryOffset))
        return 49;
    // Counts the table bytes from the current entry to the table's end; it shrinks in step with
    // entryOffset growing.
    std::uint64_t remaining = m_tableSize;
    for (;;)
    {
        std::uint8_t header[8];
        if (stream->Read(header, sizeof header) != static_cast<std::int64_t>(sizeof header))
            return 48;
        // The length includes the 8-byte entry header, so the signature itself is length - 8
        // bytes.
        const std::uint32_t length = peLe32(header);
        if (length == 0 || length > remaining)
            return 48;
        if (peLe16(header + 6) == 2)
        {
            if (length < 9 || length > kMaxSignatureSize)
                return 20;
            if (!signature.SetSize(length - 8))
                return 12;
            if (stream->Read(signature.GetData(), static_cast<std::int32_t>(length - 8)) !=
                static_cast<std::int64_t>(length - 8))
                return 19;
            // Anything but zeros behind the signature inside the table is extra data.
            const std::uint64_t rest = remaining - length;
            // The rest starts right behind the signature, so alignment padding is part of it: an
            // entry of 1001 bytes in a table of 1008 leaves 7 bytes, which are no extra data as
            // long as they are zero.
            if (rest > 0)
            {
                MallocBuffer tail(rest);
                if (tail.bytes == nullptr)
                    return 12;
                if (stream->Read(tail.bytes, static_cast<std::int32_t>(rest)) != static_cast<std::int64_t>(rest))
                    return 19;
                for (std::uint64_t i = 0; i < rest; ++i)
                {
                    if (tail.bytes[i] != 0)
                    {
                        m_extraInTable = true;
                        break;
                    }
                }
            }
            return 0;
        }
        // Entries start on 8-byte boundaries, so a length of 13 moves on by 16. The next entry
        // needs room for its header and at least one byte more.
        const std::uint64_t aligned = (static_cast<std::uint64_t>(length) + 7) & ~std::uint64_t{7};
        if (aligned >= remaining || remaining - aligned < 9)
            return 48;
        remaining -= aligned;
        entryOffset += aligned;
        if (stream->Seek(static_cast<std::int64_t>(entryOffset), 0) != static_cast<std::int64_t>(entryOffset))
            return 49;
    }
}

std::int32_t SignedObjectPE::ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept
{
    if (hash == nullptr)
        return 18;
    const std::int32_t parsed = parseHeader(stream);
    if (parsed != 0)
        return parsed;
    MallocBuffer buffer(kStreamHashChunk);
    if (buffer.bytes == nullptr)
        return 12;
    if (stream->Seek(0, 0) != 0)
        return 49;
    const auto fileSize = static_cast<std::uint64_t>(m_fileSize);

    struct Range
    {
        std::uint64_t start;
        std::uint64_t length;
    };
    // The ranges left out of the digest. They must ascend without overlapping, since the loop
    // below subtracts unsigned positions; the checks before each entry see to that.
    Range ranges[3];
    std::uint32_t rangeCount = 0;
    if (m_checksumOffset > 0xFFFFFFFBU || m_checksumOffset + std::uint64_t{4} > fileSize)
        return 48;
    ranges[rangeCount++] = Range{m_checksumOffset, 4};
    if (m_directoryOffset > 0xFFFFFFF7U || m_directoryOffset + std::uint64_t{8} > fileSize ||
        m_directoryOffset < m_checksumOffset + std::uint64_t{4})
        return 48;
    ranges[rangeCount++] = Range{m_directoryOffset, 8};
    // A table offset of zero means there is no table, and only the two header fields are left out.
    if (m_tableOffset != 0)
    {
        if (m_tableSize == 0)
            return 21;
        const std::uint64_t tableEnd = static_cast<std::uint64_t>(m_tableOffset) + m_tableSize;
        if (tableEnd > 0xFFFFFFFFULL || tableEnd > fileSize || m_tableOffset < m_directoryOffset + std::uint64_t{8})
            return 48;
        ranges[rangeCount++] = Range{m_tableOffset, m_tableSize};
    }

    std::uint64_t position = 0;
    for (std::uint32_t i = 0; i < rangeCount; ++i)
    {
        // With the header fields at 216 and 280 and a table at 4096, this hashes bytes 0 to 215,
        // 220 to 279 and 288 to 4095.
        const std::int32_t hashed = hashStreamBytes(stream, hash, buffer.bytes, ranges[i].start - position);
        if (hashed != 0)
            return hashed;
        if (stream->Seek(static_cast<std::int64_t>(ranges[i].length), 1) !=
            static_cast<std::int64_t>(ranges[i].start + ranges[i].length))
            return 49;
        position = ranges[i].start + ranges[i].length;
    }
    // Data behind the certificate table is part of the digest.
    const std::int32_t hashed = hashStreamBytes(stream, hash, buffer.bytes, fileSize - position);
    if (hashed != 0)
        return hashed;
    // The padding follows from the file size, not from the number of bytes hashed: 1003 bytes get
    // 5 zeros.
    if (fileSize % 8 != 0)
    {
        static const std::uint8_t zeros[8] = {};
        hash->update(zeros, 0, 8 - fileSize % 8);
    }
    hash->finish(nullptr, 0, 0);
    // The table was found to end within the file, so a difference means bytes behind it: a file of
    // 1000 bytes with an 80-byte table at 900 has 20 of them.
    if (m_tableOffset != 0 && fileSize - m_tableOffset != m_tableSize)
        m_extraData = true;
    return 0;
}

}  // namespace corelib
