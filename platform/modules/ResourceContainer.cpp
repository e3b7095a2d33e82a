#include "platform/modules/ResourceContainer.h"

#include <zlib.h>

#include <cstring>

namespace modcore
{
namespace
{
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kLanguageEntrySize = 16;
constexpr std::size_t kItemSize = 24;

std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

std::uint32_t crcOf(std::span<const std::uint8_t> bytes) noexcept
{
    return static_cast<std::uint32_t>(::crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) noexcept
{
    return offset <= total && size <= total - offset;
}
}  // namespace

std::optional<ResourceContainer> ResourceContainer::open(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kHeaderSize || bytes.size() > 0xFFFFFFFFu || readU32(bytes, 0) != 1)
        return std::nullopt;
    const std::uint64_t languages = readU32(bytes, 4);
    const auto body = bytes.subspan(kHeaderSize);
    if (!fits(0, languages * kLanguageEntrySize, body.size()) ||
        crcOf(body.first(languages * kLanguageEntrySize)) != readU32(bytes, 8))
        return std::nullopt;
    for (std::uint64_t l = 0; l < languages; ++l)
    {
        const std::size_t entry = l * kLanguageEntrySize;
        const std::uint64_t items = readU32(body, entry + 4);
        const std::uint64_t listOffset = readU32(body, entry + 8);
        if (!fits(listOffset, items * kItemSize, body.size()) ||
            crcOf(body.subspan(listOffset, items * kItemSize)) != readU32(body, entry + 12))
            return std::nullopt;
        for (std::uint64_t i = 0; i < items; ++i)
        {
            const std::size_t item = listOffset + i * kItemSize;
            const std::uint32_t size = readU32(body, item + 4);
            const std::uint32_t offset = readU32(body, item + 8);
            if (size != readU32(body, item + 12) || size < 4 || !fits(offset, size, body.size()) ||
                crcOf(body.subspan(offset, size)) != readU32(body, item + 16) || readU32(body, offset) != size)
                return std::nullopt;
        }
    }
    return ResourceContainer(bytes);
}

std::span<const std::uint8_t> ResourceContainer::block(std::uint32_t lcid, std::uint32_t resourceId) const noexcept
{
    const auto body = m_bytes.subspan(kHeaderSize);
    const std::uint32_t languages = readU32(m_bytes, 4);
    for (std::uint32_t l = 0; l < languages; ++l)
    {
        const std::size_t entry = std::size_t{l} * kLanguageEntrySize;
        if (readU32(body, entry) != lcid)
            continue;
        const std::uint32_t items = readU32(body, entry + 4);
        const std::size_t listOffset = readU32(body, entry + 8);
        for (std::uint32_t i = 0; i < items; ++i)
        {
            const std::size_t item = listOffset + std::size_t{i} * kItemSize;
            if (readU32(body, item) == resourceId)
                return body.subspan(readU32(body, item + 8), readU32(body, item + 4));
        }
        return {};
    }
    return {};
}
}  // namespace modcore
