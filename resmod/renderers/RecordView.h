#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace resmod
{
// A record as a renderer receives it. Records come from outside and are never trusted: every read names its offset
// and width and is answered only when it lies inside the record.
struct RecordView
{
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;

    bool contains(std::uint64_t offset, std::uint64_t length) const noexcept
    {
        return data != nullptr && offset <= size && length <= size - offset;
    }
    // True when a fixed part of that many bytes lies inside the record.
    bool hasFixedPart(std::uint64_t length) const noexcept { return contains(0, length); }

    template <typename T>
    std::optional<T> read(std::uint64_t offset) const noexcept
    {
        if (!contains(offset, sizeof(T)))
            return std::nullopt;
        T value;
        std::memcpy(&value, data + offset, sizeof(T));
        return value;
    }

    // A UTF-16 text that starts at a non-zero offset and ends with a NUL inside the record.
    bool isRequiredString(std::uint64_t offset) const noexcept;
    // No text (offset 0) or a required one.
    bool isOptionalString(std::uint64_t offset) const noexcept { return offset == 0 || isRequiredString(offset); }
    // Offset 0 only with length 0; otherwise the range lies inside the record.
    bool isByteRange(std::uint64_t offset, std::uint64_t length) const noexcept
    {
        return offset == 0 ? length == 0 : contains(offset, length);
    }
    // The text at an offset that passed isOptionalString; empty for offset 0 or any other offset.
    std::u16string string(std::uint64_t offset) const;
    // No 8-bit text (offset 0), or one that starts inside the record and ends with a NUL byte inside it.
    bool isOptionalNarrowString(std::uint64_t offset) const noexcept;
    // The 8-bit text at an offset that passed isOptionalNarrowString; empty otherwise.
    std::string narrowString(std::uint64_t offset) const;
};
}  // namespace resmod
