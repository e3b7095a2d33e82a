#include "corelib/runtime/ZipEntry.h"

#include "corelib/runtime/CStream.h"
#include "corelib/runtime/FileTime.h"
#include "corelib/runtime/Utf8Codec.h"

#include <chrono>
#include <ctime>
#include <new>

namespace corelib
{

namespace
{

constexpr std::size_t kLargestZipName = 65535;

template <std::size_t N>
void put16(std::array<std::uint8_t, N>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

template <std::size_t N>
void put32(std::array<std::uint8_t, N>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::size_t N>
void put64(std::array<std::uint8_t, N>& bytes, std::size_t at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::size_t N>
std::uint64_t get(const std::array<std::uint8_t, N>& bytes, std::size_t at, int size)
{
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

}  // namespace

std::uint64_t fileTimeNow()
{
    // The runtime library sits below the time source (common/): it reads the system clock itself.
    const auto since1970 =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return fileTimeFromUnix(since1970);
}

void dosDateTime(std::uint64_t fileTime, std::uint16_t& date, std::uint16_t& time)
{
    const std::uint64_t seconds = fileTime / kFileTimeUnitsPerSecond;
    const std::time_t unix =
        seconds >= kSecondsFrom1601To1970 ? static_cast<std::time_t>(seconds - kSecondsFrom1601To1970) : 0;
    std::tm local{};
    if (::localtime_r(&unix, &local) == nullptr || local.tm_year < 80)
    {
        // Before 1980 the format has no date: the format's first day.
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    date = static_cast<std::uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

ZipEntry::ZipEntry(std::uint64_t entryOffset, std::uint16_t method, std::optional<std::uint64_t> fileTime,
                   bool isEncrypted, std::uint32_t crc, std::uint64_t size)
    : offset(entryOffset), encrypted(isEncrypted)
{
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    dosDateTime(fileTime ? *fileTime : fileTimeNow(), date, time);
    put32(header, 0, 0x04034B50u);
    put16(header, 4, 45);
    put16(header, 6, isEncrypted ? 0x0801 : 0x0800);
    put16(header, 8, method);
    put16(header, 10, time);
    put16(header, 12, date);
    put32(header, 14, crc);
    put32(header, 18, 0xFFFFFFFFu);
    put32(header, 22, 0xFFFFFFFFu);
    put16(header, 26, 0);
    put16(header, 28, kZipLocalExtraSize);
    put16(extra, 0, 0x0001);
    put16(extra, 2, 16);
    put64(extra, 4, size);
    put64(extra, 12, size + (isEncrypted ? kZipEncryptionHeaderSize : 0));
}

std::uint32_t ZipEntry::crc() const noexcept
{
    return static_cast<std::uint32_t>(get(header, 14, 4));
}

std::uint16_t ZipEntry::method() const noexcept
{
    return static_cast<std::uint16_t>(get(header, 8, 2));
}

std::uint16_t ZipEntry::flags() const noexcept
{
    return static_cast<std::uint16_t>(get(header, 6, 2));
}

std::uint16_t ZipEntry::dosTime() const noexcept
{
    return static_cast<std::uint16_t>(get(header, 10, 2));
}

std::uint16_t ZipEntry::dosDate() const noexcept
{
    return static_cast<std::uint16_t>(get(header, 12, 2));
}

std::uint64_t ZipEntry::size() const noexcept
{
    return get(extra, 4, 8);
}

std::uint64_t ZipEntry::compressedSize() const noexcept
{
    return get(extra, 12, 8);
}

bool zipEntrySetName(ZipEntry& entry, std::string_view name)
{
    if (name.empty() || name.size() + 1 > kLargestZipName)
        return false;
    try
    {
        entry.name.assign(name);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    put16(entry.header, 26, static_cast<std::uint16_t>(name.size()));
    return true;
}

bool zipEntrySetNameFromStream(ZipEntry& entry, const CStream& stream)
{
    std::string path;
    if (!stream.describe(&path, nullptr))
        return false;
    if (path.empty())
        return zipEntrySetName(entry, "file.bin");
    std::size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        cut = path.rfind('/');
    return zipEntrySetName(entry,
                           cut == std::string::npos ? std::string_view(path) : std::string_view(path).substr(cut + 1));
}

void zipEntrySetCompressedSize(ZipEntry& entry, std::uint64_t size)
{
    put64(entry.extra, 12, size + (entry.encrypted ? kZipEncryptionHeaderSize : 0));
}

bool zipEntryIsStored(const ZipEntry& entry) noexcept
{
    return entry.method() == kZipStored;
}

void zipEntryMakeStored(ZipEntry& entry) noexcept
{
    put16(entry.header, 8, kZipStored);
}

bool isAsciiText(std::u16string_view text) noexcept
{
    for (const char16_t c : text)
        if (c > 127)
            return false;
    return true;
}

std::string toUtf8String(std::u16string_view text)
{
    try
    {
        return wideToUtf8(text);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

std::u16string toWideString(std::string_view text)
{
    try
    {
        return utf8ToWide(text);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

}  // namespace corelib
