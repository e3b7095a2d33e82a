#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace modcore
{
// A text container of a module file: a 12-byte header {format 1, language count, CRC-32 of the language table},
// the language table {LCID, item count, item list offset, CRC-32 of the item list} and per language the item
// list {resource id, size, offset, size, CRC-32 of the block, 0} followed by the blocks. Offsets count from byte 12.
class ResourceContainer
{
public:
    // The container when its format, every offset and size and every CRC hold; none otherwise.
    static std::optional<ResourceContainer> open(std::span<const std::uint8_t> bytes);

    // The block of a language and resource id (family << 8 | sub), or an empty span.
    std::span<const std::uint8_t> block(std::uint32_t lcid, std::uint32_t resourceId) const noexcept;

private:
    explicit ResourceContainer(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::span<const std::uint8_t> m_bytes;
};
}  // namespace modcore
