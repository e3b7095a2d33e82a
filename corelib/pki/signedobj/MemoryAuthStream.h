#pragma once

#include <cstdint>

#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// Bytes in memory as a file under check; the bytes are not copied and must outlive the stream.
class MemoryAuthStream : public IAuthStream
{
public:
    MemoryAuthStream(const std::uint8_t* bytes, std::int64_t size) noexcept : m_bytes(bytes), m_size(size) {}

    std::int64_t Read(void* buffer, std::int32_t count) noexcept override;
    std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept override;
    std::int64_t GetSize() noexcept override { return m_size; }
    int GetHandle() noexcept override { return -1; }
    bool GetFileName(const wchar_t**, std::uint64_t*) noexcept override { return false; }

private:
    const std::uint8_t* m_bytes;
    std::int64_t m_size;
    std::int64_t m_position = 0;
};

}  // namespace corelib
