#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"

namespace corelib
{

// The identifier and length octets of one element, checked against the octets that remain.
struct DerHeader
{
    bool ok = false;
    bool indefinite = false;
    std::uint8_t tag = 0;
    std::uint64_t length = 0;        // contents octets; for the indefinite form up to and including 00 00
    std::uint64_t lengthOctets = 0;  // 1 to 5
};

// Longest definite length the reader takes: lengths travel as signed 32-bit values in the structures read.
inline constexpr std::uint64_t kMaxDerLength = 0x7FFFFFFF;

DerHeader ParseDerHeader(const ByteArray& bytes, std::int64_t position) noexcept;
bool ParseDerLength(const std::uint8_t* data, std::uint64_t available, std::uint64_t* length,
                    std::uint64_t* lengthOctets, bool* indefinite) noexcept;
// Moves the cursor past the contents; in the indefinite form it scans for the matching end-of-contents,
// without a stack and in time linear in the octets passed.
bool SkipDerContent(const std::uint8_t** cursor, std::uint64_t remaining, bool indefinite) noexcept;
// Writes the length octets; the caller sizes the destination (at most 5 octets).
void WriteDerLength(std::uint8_t* destination, std::uint64_t length, bool indefinite) noexcept;
// Counts the elements of a contents block, stopping at an end-of-contents element.
bool CountDerElements(const ByteArray& block, std::int64_t* count) noexcept;

// Number of length octets WriteDerLength writes.
std::uint64_t DerLengthOctets(std::uint64_t length, bool indefinite) noexcept;

}  // namespace corelib
