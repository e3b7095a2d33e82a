/*
 * Decodes the pieces that OpenPGP data is built from: packet headers, runs of raw bytes and
 * multiprecision integers. On success each reader leaves the stream just past what it took, so a
 * packet's body follows directly on its header. readMpi gets its bytes through readBytes, which
 * turns a short read into a failure.
 */
#include "modules/updater/pgp/PacketReader.h"

#include <vector>

#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/pgp/Status.h"

namespace pgp
{
using updater::BinaryInputStream;

int readPacketHeader(BinaryInputStream& in, PacketHeader& header)
{
    std::uint8_t first = 0;
    if (in.readU8(first) != 0)
        return status::kMalformed;
    if ((first & 0x80) == 0)
        return status::kNotAHeader;
    if ((first & 0x40) != 0)
    {
        header.tag = first & 0x3F;
        std::uint8_t length = 0;
        if (in.readU8(length) != 0)
            return status::kMalformed;
        if (length < 192)
        {
            header.length = length;
            // The count includes the tag byte, since callers add it to a packet's offset to find
            // the body.
            header.headerLength = 2;
        }
        else if (length <= 223)
        {
            std::uint8_t second = 0;
            if (in.readU8(second) != 0)
                return status::kMalformed;
            // Two length bytes cover 192 to 8383: 193 then 8 gives (1 << 8) + 8 + 192 = 456.
            header.length = ((static_cast<std::uint64_t>(length) - 192) << 8) + second + 192;
            header.headerLength = 3;
        }
        else if (length == 255)
        {
            std::uint32_t value = 0;
            if (in.readU32BE(value) != 0)
                return status::kMalformed;
            header.length = value;
            header.headerLength = 6;
        }
        else
            return status::kUnsupportedLength;
        // Callers test the result against 0, so kVerified has to stay 0.
        return status::kVerified;
    }
    // 0x99, for example, gives tag 6 and length type 1, a two-byte length.
    header.tag = (first >> 2) & 0x0F;
    switch (first & 3)
    {
    case 0: {
        std::uint8_t value = 0;
        if (in.readU8(value) != 0)
            return status::kMalformed;
        header.length = value;
        header.headerLength = 2;
        return status::kVerified;
    }
    case 1: {
        std::uint16_t value = 0;
        if (in.readU16BE(value) != 0)
            return status::kMalformed;
        header.length = value;
        header.headerLength = 3;
        return status::kVerified;
    }
    case 2: {
        std::uint32_t value = 0;
        if (in.readU32BE(value) != 0)
            return status::kMalformed;
        header.length = value;
        header.headerLength = 5;
        return status::kVerified;
    }
    default:
        return status::kUnsupportedLength;
    }
}

bool readBytes(BinaryInputStream& in, std::uint8_t* bytes, std::uint64_t length)
{
    std::uint64_t count = 0;
    // A zero length succeeds without touching the stream, so bytes may then be null, as an empty
    // vector's data() can be.
    return length == 0 || (in.read(bytes, length, count) == 0 && count == length);
}

bool readMpi(BinaryInputStream& in, Mpi& mpi)
{
    std::uint16_t bits = 0;
    if (in.readU16BE(bits) != 0)
        return false;
    // 9 bits take 2 bytes and 0 bits take none. The integer is assigned only after a full read, so
    // a failure leaves it unchanged.
    std::vector<std::uint8_t> bytes((static_cast<std::size_t>(bits) + 7) / 8);
    if (!readBytes(in, bytes.data(), bytes.size()))
        return false;
    mpi.assign(bits, bytes);
    return true;
}

}  // namespace pgp
