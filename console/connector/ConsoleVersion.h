#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace console
{

// A console or console-library version: major.minor.build.revision, compared part by part.
struct ConsoleVersion
{
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;

    friend bool operator==(const ConsoleVersion&, const ConsoleVersion&) = default;
    friend std::strong_ordering operator<=>(const ConsoleVersion&, const ConsoleVersion&) = default;

    bool atLeast(const ConsoleVersion& other) const noexcept { return *this >= other; }

    // Splits at "." and reads up to four parts; a missing or unreadable part counts as 0.
    static ConsoleVersion parse(std::string_view text);
    // The library's packed form: major in the lowest 16 bits, then minor, build and revision.
    static ConsoleVersion fromPacked(std::uint64_t packed) noexcept;
    std::uint64_t packed() const noexcept;

    std::string toString() const;
};

}  // namespace console
