#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace events
{

// The agents' well-known locations: kinds 0-30 Windows, 64-101 macOS, 256-270 Linux; the first
// kind of each platform has no prefix.
struct LocationPrefix
{
    std::uint32_t kind;
    std::u16string_view prefix;
};

class LocationPrefixTable
{
public:
    static std::span<const LocationPrefix> rows();
    // The rows searched when splitting a path of the platform (0 Windows, 1 OSX, 2 Linux, else all).
    static std::span<const LocationPrefix> rowsOfPlatform(std::uint32_t platform);
    // Empty for a kind in no row.
    static std::u16string_view prefixOf(std::uint32_t kind);

    static bool isLinuxKind(std::uint32_t kind) noexcept { return kind >= 256 && kind <= 270; }
    static bool isUnprefixedKind(std::uint32_t kind) noexcept { return kind == 0 || kind == 64 || kind == 256; }
    static char16_t separatorOf(std::uint32_t kind) noexcept
    {
        return (kind >= 64 && kind <= 101) || isLinuxKind(kind) ? u'/' : u'\\';
    }
};

}  // namespace events
