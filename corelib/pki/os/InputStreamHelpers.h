#pragma once

#include <cstdint>

#include "corelib/pki/os/IInputStream.h"

namespace corelib
{

// Copies count bytes to destination + offset: 13 for a null destination.
std::int32_t copyingVisitor(IInputStream* stream, std::uint8_t* destination, const std::uint8_t* source,
                            std::uint64_t destinationOffset, std::uint64_t count, std::uint64_t* taken) noexcept;
// Takes count bytes without copying them.
std::int32_t countingVisitor(IInputStream* stream, std::uint8_t* destination, const std::uint8_t* source,
                             std::uint64_t destinationOffset, std::uint64_t count, std::uint64_t* taken) noexcept;

// Skips count bytes: by seeking, else by visiting, else by reading them into a buffer of at most 4096
// bytes. 0, 13 for a null stream, 9 when fewer bytes were there, or the stream's own failure.
std::int32_t skipInputBytes(IInputStream* stream, std::uint64_t count) noexcept;

}  // namespace corelib
