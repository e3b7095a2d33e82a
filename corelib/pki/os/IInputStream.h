#pragma once

#include <cstdint>

namespace corelib
{

class IInputStream;

// Offered the next bytes of a stream: copies or counts them, and stores how many it took.
using InputVisitor = std::int32_t (*)(IInputStream* stream, std::uint8_t* destination, const std::uint8_t* source,
                                      std::uint64_t destinationOffset, std::uint64_t count, std::uint64_t* taken);

// A forward-only input of the module updater. Every operation answers a status: 0 success,
// kInputNotOffered when the stream does not offer it, other numbers for failures.
class IInputStream
{
public:
    static constexpr std::int32_t kInputNotOffered = 6;
    static constexpr std::int32_t kInputShort = 9;
    static constexpr std::int32_t kInputNull = 13;

    virtual ~IInputStream() = default;
    virtual std::int32_t seekForward(std::uint64_t count) noexcept = 0;
    // Offers up to count next bytes to the visitor; offered receives how many were offered.
    virtual std::int32_t visit(InputVisitor visitor, std::uint8_t* destination, std::uint64_t count,
                               std::uint64_t* offered) noexcept = 0;
    virtual std::int32_t read(std::uint8_t* buffer, std::uint64_t count, std::uint64_t* got) noexcept = 0;
};

}  // namespace corelib
