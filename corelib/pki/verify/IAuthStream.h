#pragma once

#include <cstdint>

namespace corelib
{

// The input file a verification reads.
class IAuthStream
{
public:
    static constexpr int kFromStart = 0;
    static constexpr int kFromPosition = 1;
    static constexpr int kFromEnd = 2;

    virtual ~IAuthStream() = default;
    // Bytes read, -1 on error.
    virtual std::int64_t Read(void* buffer, std::int32_t count) noexcept = 0;
    // The new position, -1 on error (also for an unknown origin).
    virtual std::int64_t Seek(std::int64_t offset, int origin) noexcept = 0;
    virtual std::int64_t GetSize() noexcept = 0;
    // The operating-system file descriptor, -1 when not open.
    virtual int GetHandle() noexcept = 0;
    // False when the stream keeps no path; else the path and a second value of 0.
    virtual bool GetFileName(const wchar_t** path, std::uint64_t* value) noexcept = 0;
};

}  // namespace corelib
