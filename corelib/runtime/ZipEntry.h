#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corelib
{

class CStream;

inline constexpr std::uint32_t kZipLocalHeaderSize = 30;
inline constexpr std::uint32_t kZipLocalExtraSize = 20;
inline constexpr std::uint32_t kZipEncryptionHeaderSize = 12;
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

// One entry of a ZIP64 archive: its local file header and ZIP64 extra field as they will be written.
struct ZipEntry
{
    std::uint64_t offset = 0;
    bool encrypted = false;
    std::array<std::uint8_t, kZipLocalHeaderSize> header{};
    std::string name;
    std::array<std::uint8_t, kZipLocalExtraSize> extra{};

    // The time is in 100-ns units since 1601-01-01 UTC; none means now. The name starts empty.
    ZipEntry(std::uint64_t offset, std::uint16_t method, std::optional<std::uint64_t> fileTime, bool encrypted,
             std::uint32_t crc, std::uint64_t size);

    std::uint32_t crc() const noexcept;
    std::uint16_t method() const noexcept;
    std::uint16_t flags() const noexcept;
    std::uint16_t dosTime() const noexcept;
    std::uint16_t dosDate() const noexcept;
    std::uint64_t size() const noexcept;
    std::uint64_t compressedSize() const noexcept;
};

// UTF-8 names of at most 65535 bytes with their terminator; false for an empty or longer name.
bool zipEntrySetName(ZipEntry& entry, std::string_view name);
// The part of the stream's path after its last backslash, or else its last slash; "file.bin" without a path.
bool zipEntrySetNameFromStream(ZipEntry& entry, const CStream& stream);
// The extra field's compressed size: the size, plus the encryption header when the entry is encrypted.
void zipEntrySetCompressedSize(ZipEntry& entry, std::uint64_t size);
bool zipEntryIsStored(const ZipEntry& entry) noexcept;
void zipEntryMakeStored(ZipEntry& entry) noexcept;

// The MS-DOS date and time of a moment in 100-ns units since 1601-01-01 UTC, broken down as local time.
void dosDateTime(std::uint64_t fileTime, std::uint16_t& date, std::uint16_t& time);
// Now, in 100-ns units since 1601-01-01 UTC.
std::uint64_t fileTimeNow();

// True when no character is above 127.
bool isAsciiText(std::u16string_view text) noexcept;
// UTF-16 to UTF-8 and back; empty when the conversion fails.
std::string toUtf8String(std::u16string_view text);
std::u16string toWideString(std::string_view text);

}  // namespace corelib
