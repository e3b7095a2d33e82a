#pragma once

#include <cstdint>

namespace corelib
{

// The file a signature check reads.
class IAuthStream
{
public:
    virtual ~IAuthStream() = default;
    // Bytes read or -1.
    virtual std::int64_t Read(void* buffer, std::int32_t count) noexcept = 0;
    // origin 0 from the start, 1 from the position, 2 from the end; the new position or -1.
    virtual std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept = 0;
    virtual std::int64_t GetSize() noexcept = 0;
};

}  // namespace corelib
