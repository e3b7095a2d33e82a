#pragma once

#include <cstdint>

#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// A file opened read-only by path or taken over as an open descriptor, which is closed with the object.
class FileAuthStream : public IAuthStream
{
public:
    // Null when the file cannot be opened.
    static FileAuthStream* open(const char* path) noexcept;
    explicit FileAuthStream(int descriptor) noexcept : m_descriptor(descriptor) {}
    ~FileAuthStream() override;
    FileAuthStream(const FileAuthStream&) = delete;
    FileAuthStream& operator=(const FileAuthStream&) = delete;

    std::int64_t Read(void* buffer, std::int32_t count) noexcept override;
    std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept override;
    std::int64_t GetSize() noexcept override;
    int GetHandle() noexcept override { return m_descriptor; }
    // Opened by path or descriptor, it keeps no path.
    bool GetFileName(const wchar_t**, std::uint64_t*) noexcept override { return false; }

private:
    int m_descriptor;
};

}  // namespace corelib
