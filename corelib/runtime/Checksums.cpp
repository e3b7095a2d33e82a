#include "corelib/runtime/Checksums.h"

#include <array>

namespace corelib
{

namespace
{

constexpr std::array<std::uint16_t, 256> makeCrc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
    {
        std::uint16_t value = static_cast<std::uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = static_cast<std::uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> makeCrc32Table()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();
constexpr auto kCrc32Table = makeCrc32Table();

}  // namespace

std::uint16_t crc16Update(const void* data, std::size_t length, std::uint16_t previous)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint16_t crc = previous;
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[(bytes[i] ^ (crc >> 8)) & 0xFF]);
    return crc;
}

std::uint32_t crc32Update(const void* data, std::size_t length, std::uint32_t previous)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::uint32_t crc = ~previous;
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ bytes[i]) & 0xFF];
    return ~crc;
}

std::uint32_t crc32Step(std::uint32_t crc, std::uint8_t byte)
{
    return (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 0xFF];
}

}  // namespace corelib
