#pragma once

#include <cstdint>

namespace corelib
{

// The 32-byte time and attribute record of the streams: magic "NIWI", creation, last-write and last-access
// times (100-ns units since 1601), Windows attributes.
inline constexpr std::uint32_t kFileTimesMagic = 0x4957494E;
inline constexpr std::uint32_t kFileTimesRecordSize = 32;

// Runtime attribute bits from Windows attributes and back; attributes without a counterpart are dropped.
std::uint32_t attributesFromSystem(std::uint32_t windowsAttributes) noexcept;
std::uint32_t attributesToSystem(std::uint32_t runtimeBits) noexcept;

// -1 unless the size is 32 and the magic matches; each out may be null.
int readFileTimesRecord(const void* record, std::uint32_t size, std::uint64_t* creation, std::uint64_t* lastWrite,
                        std::uint64_t* lastAccess, std::uint32_t* attributes) noexcept;
// Sets the size to 32 first; a null record, or a given size below 32 (runtime error 8), answers -1. Writes the
// magic, each time that is given and the attributes.
int writeFileTimesRecord(void* record, std::uint32_t* sizeInOut, const std::uint64_t* creation,
                         const std::uint64_t* lastWrite, const std::uint64_t* lastAccess,
                         std::uint32_t attributes) noexcept;

// The current system time in 100-ns units since 1601.
std::uint64_t currentFileTime() noexcept;
void sleepMs(std::uint32_t milliseconds) noexcept;

}  // namespace corelib
