#pragma once

#include <cstdint>

#include "modules/updater/pgp/PublicKey.h"

namespace updater
{
class BinaryInputStream;
}

namespace pgp
{
// Packet tags of the messages and key files the updater reads.
namespace tag
{
inline constexpr std::uint8_t kSignature = 2;
inline constexpr std::uint8_t kOnePass = 4;
inline constexpr std::uint8_t kPublicKey = 6;
inline constexpr std::uint8_t kLiteral = 11;
inline constexpr std::uint8_t kUserId = 13;
// A signing key with its user ID and a root key's certification of both.
inline constexpr std::uint8_t kKeyCertificate = 15;
}  // namespace tag

// A packet header: new format (tag in the low 6 bits, one-, two- or five-byte lengths) or old format (tag in bits 2
// to 5, a 1-, 2- or 4-byte length).
struct PacketHeader
{
    std::uint8_t tag = 0;
    std::uint64_t length = 0;
    std::uint32_t headerLength = 0;
};

// 0, kNotAHeader for a first byte without bit 7, kUnsupportedLength for partial or indeterminate lengths, kMalformed
// when the header is cut short.
int readPacketHeader(updater::BinaryInputStream& in, PacketHeader& header);

// Exactly length bytes, or false.
bool readBytes(updater::BinaryInputStream& in, std::uint8_t* bytes, std::uint64_t length);

// A 2-byte big-endian bit count and its bytes, copied into the integer.
bool readMpi(updater::BinaryInputStream& in, Mpi& mpi);

}  // namespace pgp
