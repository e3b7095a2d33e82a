#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace resmod
{
// A view over items {u32 id, u32 size, value} laid back to back.
struct PropertyList
{
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    // The first item with the id; none when the walk ends before it.
    std::optional<std::span<const std::uint8_t>> find(std::uint32_t id) const noexcept;
    std::uint32_t u32(std::uint32_t id, std::uint32_t fallback) const noexcept;
};

// a.b.c.d as a<<48 | b<<32 | c<<16 | d; components the text does not give stay 0.
std::uint64_t parsePackedVersion(std::u16string_view text) noexcept;
// A NUL-ended UTF-16 value, read up to its NUL.
std::u16string propertyText(std::span<const std::uint8_t> value);

// The product the module runs in, read from the host once.
struct ProductInfo
{
    std::uint32_t osType = 0;
    std::uint32_t productKind = 0;
    std::uint64_t appVersion = 0;
    std::uint64_t codebaseVersion = 0;
    std::uint64_t flags = 0;
    std::u16string productType;
    std::u16string kindText;
    std::uint32_t packageId = 0;
};

const ProductInfo& productInfo();
// Forgets the record, so that the next load of the module reads it again.
void resetProductInfo() noexcept;
}  // namespace resmod
