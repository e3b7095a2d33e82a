/*
 * Adapts an IAuthStream to the CStream interface: positioning and reads go to the wrapped stream,
 * while copying and writing fail without touching it. Both share one position, so using the stream
 * directly also moves the wrapper.
 */
#pragma once

#include <cstdint>

#include "corelib/pki/ole2/CStream.h"
#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// A file under check seen as the read-only stream the compound-file reader consumes: every write fails.
class AuthStreamWrapper : public streams::CStream
{
public:
    explicit AuthStreamWrapper(IAuthStream* stream) noexcept : m_stream(stream) {}

    std::uint32_t GetError() const noexcept override { return m_error; }
    // Keeps the first code.
    std::uint32_t SetError(std::uint32_t code) noexcept override;
    std::int64_t Seek(std::int64_t offset, std::int32_t origin) noexcept override;
    std::int64_t GetSize() noexcept override;
    std::int64_t Tell() noexcept override;
    std::int64_t Read(void* buffer, std::int64_t length) noexcept override;
    std::int64_t ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept override;
    bool CopyTo(streams::CStream&, std::int64_t) noexcept override { return false; }
    std::int64_t Write(const void*, std::int64_t) noexcept override { return -1; }
    std::int64_t WriteAtPreserve(const void*, std::int64_t, std::int64_t) noexcept override { return -1; }

private:
    // 0 means no error recorded yet.
    std::uint32_t m_error = 0;
    // Not owned: it must outlive the wrapper. With null, seeks, sizes and reads return -1.
    IAuthStream* m_stream;
};

}  // namespace corelib
