#include "corelib/pki/os/InputStreamHelpers.h"

#include <cstdlib>
#include <cstring>

namespace corelib
{

namespace
{

constexpr std::int32_t kOutOfMemory = 12;

}  // namespace

std::int32_t copyingVisitor(IInputStream*, std::uint8_t* destination, const std::uint8_t* source,
                            std::uint64_t destinationOffset, std::uint64_t count, std::uint64_t* taken) noexcept
{
    if (destination == nullptr)
        return IInputStream::kInputNull;
    if (count > 0)
        std::memcpy(destination + destinationOffset, source, count);
    if (taken != nullptr)
        *taken = count;
    return 0;
}

std::int32_t countingVisitor(IInputStream*, std::uint8_t*, const std::uint8_t*, std::uint64_t, std::uint64_t count,
                             std::uint64_t* taken) noexcept
{
    if (taken != nullptr)
        *taken = count;
    return 0;
}

std::int32_t skipInputBytes(IInputStream* stream, std::uint64_t count) noexcept
{
    if (stream == nullptr)
        return IInputStream::kInputNull;
    if (count == 0)
        return 0;
    const std::int32_t sought = stream->seekForward(count);
    if (sought != IInputStream::kInputNotOffered)
        return sought;
    std::uint64_t offered = 0;
    const std::int32_t visited = stream->visit(&countingVisitor, nullptr, count, &offered);
    if (visited == 0)
        return offered == count ? 0 : IInputStream::kInputShort;
    if (visited != IInputStream::kInputNotOffered)
        return visited;
    const std::uint64_t chunk = count < 4096 ? count : 4096;
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(chunk));
    if (buffer == nullptr)
        return kOutOfMemory;
    std::int32_t status = 0;
    std::uint64_t remaining = count;
    while (remaining > 0)
    {
        const std::uint64_t want = remaining < chunk ? remaining : chunk;
        std::uint64_t got = 0;
        status = stream->read(buffer, want, &got);
        if (status != 0)
            break;
        if (got != want)
        {
            status = IInputStream::kInputShort;
            break;
        }
        remaining -= want;
    }
    std::free(buffer);
    return status;
}

}  // namespace corelib
