#pragma once

#include <cstdint>

namespace corelib
{

// The SHA-2 compression functions: each takes the chaining words, whole blocks (64 bytes for SHA-256,
// 128 for SHA-512) and their number, and compresses them in order. Every routine of a family gives
// the same result; they differ only in the instructions they use.
using Sha256BlockRoutine = void (*)(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;
using Sha512BlockRoutine = void (*)(std::uint64_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;

void sha256BlocksPortable(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;
void sha512BlocksPortable(std::uint64_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept;

// Null on a processor (or a build) without the instructions; call only after the matching check.
extern const Sha256BlockRoutine sha256BlocksShaExtensions;
extern const Sha256BlockRoutine sha256BlocksAvx2Bmi2;
extern const Sha512BlockRoutine sha512BlocksAvx2Bmi2;

// The processor has the SHA extensions (CPUID leaf 7, EBX bit 29).
bool cpuSupportsShaExtensions() noexcept;
// The processor has AVX2, BMI1 and BMI2 and the operating system saves the AVX state (OSXSAVE, XGETBV).
// Evaluated anew on every call.
bool cpuSupportsAvx2Bmi2() noexcept;

// The process-wide routines: chosen on first use (SHA extensions, then AVX2/BMI2, then portable) and
// never changed afterwards.
Sha256BlockRoutine sha256BlockRoutine() noexcept;
Sha512BlockRoutine sha512BlockRoutine() noexcept;

// For tests that run every routine through the whole digest: makes routine the process-wide one and returns
// the one before (null before the first choice; passing null lets the next use choose again).
Sha256BlockRoutine exchangeSha256BlockRoutine(Sha256BlockRoutine routine) noexcept;
Sha512BlockRoutine exchangeSha512BlockRoutine(Sha512BlockRoutine routine) noexcept;

}  // namespace corelib
