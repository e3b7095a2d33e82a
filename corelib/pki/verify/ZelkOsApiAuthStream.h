#pragma once

#include <cstdint>

#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// A file on disk as a verification's input, opened read-only.
class ZelkOsApiAuthStream : public IAuthStream
{
public:
    ZelkOsApiAuthStream() noexcept = default;
    ZelkOsApiAuthStream(const ZelkOsApiAuthStream&) = delete;
    ZelkOsApiAuthStream& operator=(const ZelkOsApiAuthStream&) = delete;
    ~ZelkOsApiAuthStream() override;

    // False when the file cannot be opened (or memory runs out); the stream then stays closed.
    bool Open(const wchar_t* path) noexcept;

    std::int64_t Read(void* buffer, std::int32_t count) noexcept override;
    std::int64_t Seek(std::int64_t offset, int origin) noexcept override;
    std::int64_t GetSize() noexcept override;
    int GetHandle() noexcept override { return m_handle; }
    bool GetFileName(const wchar_t** path, std::uint64_t* value) noexcept override;

private:
    void close() noexcept;

    int m_handle = -1;
    wchar_t* m_path = nullptr;
};

}  // namespace corelib
