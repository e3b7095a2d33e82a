/*
 * Packs file times and attributes into a fixed record of 32 bytes and unpacks them again,
 * translating attribute bits between the runtime's values and those of Windows. The record holds a
 * marker at 0, the creation, last-write and last-access times at 4, 12 and 20, and the attributes
 * at 28. Numbers are stored byte by byte, lowest first, so the layout depends neither on the
 * machine's byte order nor on alignment. Reading the clock and sleeping are provided alongside.
 */
#include "corelib/runtime/FileTimesRecord.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileTime.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace corelib
{

namespace
{

struct AttributePair
{
    std::uint32_t runtime;
    std::uint32_t windows;
};

// Both directions use this table. Runtime bit 0x040 has no pair because it is derived from the
// directory bit; bits outside the table are dropped.
constexpr AttributePair kAttributePairs[] = {{0x001, 0x1},      {0x002, 0x2},   {0x004, 0x4},   {0x008, 0x10},
                                             {0x010, 0x400},    {0x020, 0x80},  {0x080, 0x200}, {0x100, 0x40000},
                                             {0x200, 0x400000}, {0x800, 0x1000}};

void put64(std::uint8_t* at, std::uint64_t value) noexcept
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get64(const std::uint8_t* at) noexcept
{
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | at[i];
    return value;
}

std::uint32_t get32(const std::uint8_t* at) noexcept
{
    // The casts come before the shifts because a byte of 0x80 or more shifted by 24 would overflow
    // a signed int.
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

void put32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Windows value 0x11 gives 0x001 | 0x008 = 0x009, while 0x20 has no pair and gives just 0x040.
std::uint32_t attributesFromSystem(std::uint32_t windowsAttributes) noexcept
{
    std::uint32_t bits = 0;
    for (const AttributePair& pair : kAttributePairs)
        if ((windowsAttributes & pair.windows) != 0)
            bits |= pair.runtime;
    // Whatever isn't a directory counts as a regular file.
    if ((windowsAttributes & 0x10) == 0)
        bits |= 0x040;
    return bits;
}

std::uint32_t attributesToSystem(std::uint32_t runtimeBits) noexcept
{
    std::uint32_t attributes = 0;
    for (const AttributePair& pair : kAttributePairs)
        if ((runtimeBits & pair.runtime) != 0)
            attributes |= pair.windows;
    return attributes;
}

// Null outputs are skipped. The size must match exactly, and nothing is stored unless size and
// marker are both right.
int readFileTimesRecord(const void* record, std::uint32_t size, std::uint64_t* creation, std::uint64_t* lastWrite,
                        std::uint64_t* lastAccess, std::uint32_t* attributes) noexcept
{
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    if (bytes == nullptr || size != kFileTimesRecordSize || get32(bytes) != kFileTimesMagic)
        return -1;
    if (creation != nullptr)
        *creation = get64(bytes + 4);
    if (lastWrite != nullptr)
        *lastWrite = get64(bytes + 12);
    if (lastAccess != nullptr)
        *lastAccess = get64(bytes + 20);
    if (attributes != nullptr)
        *attributes = get32(bytes + 28);
    return 0;
}

int writeFileTimesRecord(void* record, std::uint32_t* sizeInOut, const std::uint64_t* creation,
                         const std::uint64_t* lastWrite, const std::uint64_t* lastAccess,
                         std::uint32_t attributes) noexcept
{
    // Without a size pointer the caller must guarantee 32 bytes.
    std::uint32_t given = kFileTimesRecordSize;
    if (sizeInOut != nullptr)
    {
        // The needed size is reported before any check, so a caller can learn it by passing a null
        // record. A null record returns -1 without storing an error.
        given = *sizeInOut;
        *sizeInOut = kFileTimesRecordSize;
    }
    if (record == nullptr)
        return -1;
    if (given < kFileTimesRecordSize)
    {
        setLastErrorNumber(kErrorBufferTooSmall);
        return -1;
    }
    auto* bytes = static_cast<std::uint8_t*>(record);
    put32(bytes, kFileTimesMagic);
    // A null time leaves its eight bytes in the buffer as they were.
    if (creation != nullptr)
        put64(bytes + 4, *creation);
    if (lastWrite != nullptr)
        put64(bytes + 12, *lastWrite);
    if (lastAccess != nullptr)
        put64(bytes + 20, *lastAccess);
    put32(bytes + 28, attributes);
    return 0;
}

std::uint64_t currentFileTime() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return fileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

// 1500 ms becomes 1 s and 500,000,000 ns, as nanosleep rejects a nanosecond part of a full second
// or more.
void sleepMs(std::uint32_t milliseconds) noexcept
{
    timespec delay{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
    // When a signal interrupts the sleep, nanosleep writes the time left into delay, so the next
    // round waits only for the rest.
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR)
    {
    }
}

}  // namespace corelib
