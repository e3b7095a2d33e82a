#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace resmod
{
// One value for a format: a UTF-16 text or a number.
struct FormatArgument
{
    enum class Kind
    {
        Text,
        Unsigned,
        Signed,
    };
    Kind kind = Kind::Text;
    std::u16string_view text;
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;

    static FormatArgument of(std::u16string_view value) noexcept { return {Kind::Text, value, 0, 0}; }
    static FormatArgument of(std::uint32_t value) noexcept { return {Kind::Unsigned, {}, value, 0}; }
    static FormatArgument of(std::int32_t value) noexcept { return {Kind::Signed, {}, 0, value}; }
};

// Formats texts of the container, which are data and so never reach the C library's printf. Conversions: %s and
// %n$s (a text), %u, %d, %x, %X (a number; %d also takes an unsigned one), each with an optional 0 flag and a width,
// and %% for a percent sign. Any other % sequence is copied as it is. None when a conversion has no argument or one
// of the wrong kind.
std::optional<std::u16string> formatWide(std::u16string_view format, std::span<const FormatArgument> arguments);

// formatWide into a caller's buffer of `capacity` units: the units written without the NUL; a text that does not fit,
// or a format that fails, leaves capacity - 1 units (the failed one empty) and a NUL. Capacity 0 writes nothing.
std::size_t formatWideInto(char16_t* buffer, std::size_t capacity, std::u16string_view format,
                           std::span<const FormatArgument> arguments);
}  // namespace resmod
