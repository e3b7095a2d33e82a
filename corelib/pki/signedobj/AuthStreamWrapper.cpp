/*
 * Forwards positioning and reads to the wrapped stream, splitting long reads into pieces its
 * 32-bit count can hold. Tell and ReadAtPreserve are built on Seek, so they need a seekable
 * stream.
 */
#include "corelib/pki/signedobj/AuthStreamWrapper.h"

namespace corelib
{

std::uint32_t AuthStreamWrapper::SetError(std::uint32_t code) noexcept
{
    if (m_error == 0)
        m_error = code;
    return m_error;
}

std::int64_t AuthStreamWrapper::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    return m_stream != nullptr ? m_stream->Seek(offset, origin) : -1;
}

std::int64_t AuthStreamWrapper::GetSize() noexcept
{
    return m_stream != nullptr ? m_stream->GetSize() : -1;
}

std::int64_t AuthStreamWrapper::Tell() noexcept
{
    return Seek(0, 1);
}

std::int64_t AuthStreamWrapper::Read(void* buffer, std::int64_t length) noexcept
{
    if (m_stream == nullptr || length < 0)
        return -1;
    // The file interface reads at most 2 GiB - 1 at once.
    std::int64_t total = 0;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    while (total < length)
    {
        const std::int64_t left = length - total;
        // Pieces of at most 1 GiB: a 2.5 GiB request becomes reads of 1, 1 and 0.5 GiB.
        const auto want = static_cast<std::int32_t>(left > 0x40000000 ? 0x40000000 : left);
        const std::int64_t got = m_stream->Read(bytes + total, want);
        // Bytes already read win over a later error, so callers must compare the count with what
        // they asked for.
        if (got < 0)
            return total > 0 ? total : -1;
        total += got;
        if (got < want)
            break;
    }
    return total;
}

std::int64_t AuthStreamWrapper::ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept
{
    const std::int64_t remembered = Tell();
    if (remembered < 0 || Seek(position, 0) != position)
        return -1;
    const std::int64_t got = Read(buffer, length);
    // The old position is restored even when the read failed.
    if (Seek(remembered, 0) != remembered || got < 0)
        return -1;
    return got;
}

}  // namespace corelib
