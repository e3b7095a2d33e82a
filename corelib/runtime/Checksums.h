#pragma once

#include <cstddef>
#include <cstdint>

namespace corelib
{

// CRC-16 with polynomial 0x1021, most significant bit first, no reflection and no final XOR; starting
// from 0 this is CRC-16/XMODEM. The reputation packets guard their headers with it.
std::uint16_t crc16Update(const void* data, std::size_t length, std::uint16_t previous);

// The reflected CRC-32 of zlib (polynomial 0xEDB88320); pass the previous result to continue, 0 to start.
std::uint32_t crc32Update(const void* data, std::size_t length, std::uint32_t previous);

// One table step of that CRC-32 on the bare register, without the complements around it: the key schedule
// of the zip format's traditional encryption runs its keys through it byte by byte.
std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte);

}  // namespace corelib
