#include "console/connector/ConsoleVersion.h"

#include <charconv>

#include <fmt/format.h>

namespace console
{

ConsoleVersion ConsoleVersion::parse(std::string_view text)
{
    std::uint16_t parts[4] = {0, 0, 0, 0};
    for (int index = 0; index < 4; ++index)
    {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        // A part with trailing rubbish or out of range is unreadable as a whole.
        if (error == std::errc() && end == part.data() + part.size())
            parts[index] = value;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return ConsoleVersion{parts[0], parts[1], parts[2], parts[3]};
}

ConsoleVersion ConsoleVersion::fromPacked(std::uint64_t packed) noexcept
{
    return ConsoleVersion{static_cast<std::uint16_t>(packed), static_cast<std::uint16_t>(packed >> 16),
                          static_cast<std::uint16_t>(packed >> 32), static_cast<std::uint16_t>(packed >> 48)};
}

std::uint64_t ConsoleVersion::packed() const noexcept
{
    return std::uint64_t{major} | (std::uint64_t{minor} << 16) | (std::uint64_t{build} << 32) |
           (std::uint64_t{revision} << 48);
}

std::string ConsoleVersion::toString() const
{
    return fmt::format("{}.{}.{}.{}", major, minor, build, revision);
}

}  // namespace console
