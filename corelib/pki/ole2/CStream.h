#pragma once

#include <cstdint>

namespace corelib::streams
{

// A positioned byte stream as the compound-file reader consumes it: an error code, seeking and reading and
// writing. Results are counts, positions or -1; nothing throws.
class CStream
{
public:
    virtual ~CStream() = default;

    // 0 when no error is recorded.
    virtual std::uint32_t GetError() const noexcept = 0;
    virtual std::uint32_t SetError(std::uint32_t code) noexcept = 0;

    // origin 0 from the start, 1 from the position, 2 from the end; the new position or -1.
    virtual std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept = 0;
    virtual std::int64_t GetSize() noexcept = 0;
    virtual std::int64_t Tell() noexcept = 0;

    // Bytes read (0 at the end) or -1.
    virtual std::int64_t Read(void* buffer, std::int64_t length) noexcept = 0;
    virtual std::int64_t ReadAt(void* buffer, std::int64_t length, std::int64_t position) noexcept
    {
        if (Seek(position, 0) == -1)
            return -1;
        return Read(buffer, length);
    }
    // Reads at the position and leaves the current position where it was.
    virtual std::int64_t ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept = 0;
    // True only when every read and write moved the full amount.
    virtual bool CopyTo(CStream& output, std::int64_t length) noexcept = 0;

    // Bytes written or -1.
    virtual std::int64_t Write(const void* buffer, std::int64_t length) noexcept = 0;
    virtual std::int64_t WriteAt(const void* buffer, std::int64_t length, std::int64_t position) noexcept
    {
        if (Seek(position, 0) == -1)
            return -1;
        return Write(buffer, length);
    }
    virtual std::int64_t WriteAtPreserve(const void* buffer, std::int64_t length, std::int64_t position) noexcept = 0;
};

// Error codes the streams record.
inline constexpr std::uint32_t kStreamErrorBadOrigin = 4;
inline constexpr std::uint32_t kStreamErrorNotAimed = 6;
inline constexpr std::uint32_t kStreamErrorBufferSetup = 7;

}  // namespace corelib::streams
