#pragma once

#include <cstdint>

namespace corelib
{

// The SHA-1 compression function: takes the five chaining words, whole 64-byte blocks and their number, and
// compresses them in order. Both routines give the same result; they differ only in the instructions used.
using Sha1BlockRoutine = void (*)(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;

void sha1BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;

// Null in a build without the instructions; call only when cpuSupportsShaExtensions() holds.
extern const Sha1BlockRoutine sha1BlocksShaExtensions;

// The process-wide routine: chosen on first use (the SHA extensions when the processor has them, else the
// portable one) and kept afterwards.
Sha1BlockRoutine sha1BlockRoutine() noexcept;

// For tests that run every routine through the whole digest: makes routine the process-wide one and returns
// the one before (null before the first choice; passing null lets the next use choose again).
Sha1BlockRoutine exchangeSha1BlockRoutine(Sha1BlockRoutine routine) noexcept;

}  // namespace corelib
