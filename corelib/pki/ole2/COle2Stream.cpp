/*
 * Gives a member of a compound file the CStream interface by keeping a position, a size and an
 * error code and passing the byte transfers to a provider. A stream refuses work until aim clears
 * its initial error. Read and Write go through readFrom and writeFrom and then move the position,
 * while the Preserve forms use the same helpers and leave it alone.
 */
#include "corelib/pki/ole2/COle2Stream.h"

#include <cstring>

namespace corelib
{

void COle2Stream::aim(std::uint64_t size) noexcept
{
    m_size = size;
    m_position = 0;
    m_error = 0;
}

std::uint32_t COle2Stream::SetError(std::uint32_t code) noexcept
{
    // A code once set blocks seeking, reading, writing and copying until aim is called; passing 0
    // does not clear it.
    if (m_error == 0)
        m_error = code;
    return m_error;
}

std::int64_t COle2Stream::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    if (m_error != 0)
        return -1;
    std::int64_t from = 0;
    if (origin == 1)
        from = static_cast<std::int64_t>(m_position);
    else if (origin == 2)
        from = static_cast<std::int64_t>(m_size);
    else if (origin != 0)
    {
        SetError(streams::kStreamErrorBadOrigin);
        return -1;
    }
    // Only a positive offset can overflow, because from is not negative.
    if (offset > 0 && from > INT64_MAX - offset)
        return -1;
    const std::int64_t target = from + offset;
    // The end itself is a valid target: with size 100, position 100 is accepted and 101 refused. A
    // refused target leaves the position and the error code as they were, unlike a bad origin.
    if (target < 0 || static_cast<std::uint64_t>(target) > m_size)
        return -1;
    m_position = static_cast<std::uint64_t>(target);
    return target;
}

std::int64_t COle2Stream::readFrom(std::uint64_t position, std::uint8_t* buffer, std::int64_t length) noexcept
{
    if (m_error != 0 || m_provider == nullptr || length < 0 || (buffer == nullptr && length > 0))
        return -1;
    std::int64_t total = 0;
    while (total < length)
    {
        const std::int64_t left = length - total;
        // The provider takes a 32-bit length, so a large read goes in pieces of at most 1 GiB; 3
        // GiB takes three calls.
        const auto want = static_cast<std::uint32_t>(left > 0x40000000 ? 0x40000000 : left);
        const std::uint32_t got =
            m_provider->ReadAt(position + static_cast<std::uint64_t>(total), want, buffer + total);
        total += got;
        // A short count ends the read and is returned as the total, not as an error. The size is
        // not consulted here, so the end of the data is the provider's to report.
        if (got < want)
            break;
    }
    return total;
}

std::int64_t COle2Stream::Read(void* buffer, std::int64_t length) noexcept
{
    const std::int64_t got = readFrom(m_position, static_cast<std::uint8_t*>(buffer), length);
    if (got > 0)
        m_position += static_cast<std::uint64_t>(got);
    return got;
}

std::int64_t COle2Stream::ReadAtPreserve(void* buffer, std::int64_t length, std::int64_t position) noexcept
{
    if (position < 0)
        return -1;
    return readFrom(static_cast<std::uint64_t>(position), static_cast<std::uint8_t*>(buffer), length);
}

bool COle2Stream::CopyTo(streams::CStream& output, std::int64_t length) noexcept
{
    if (m_error != 0)
        return false;
    std::uint8_t chunk[1024];
    while (length > 0)
    {
        const std::int64_t want = length < static_cast<std::int64_t>(sizeof chunk) ? length : sizeof chunk;
        // A short read or write fails the copy, but the position has already moved past what was
        // read and earlier chunks stay in the output.
        if (Read(chunk, want) != want || output.Write(chunk, want) != want)
            return false;
        length -= want;
    }
    return true;
}

std::int64_t COle2Stream::writeFrom(std::uint64_t position, const std::uint8_t* buffer, std::int64_t length) noexcept
{
    if (m_error != 0 || m_provider == nullptr || length < 0 || (buffer == nullptr && length > 0))
        return -1;
    std::uint8_t chunk[1024];
    std::int64_t total = 0;
    while (total < length)
    {
        const std::int64_t left = length - total;
        const auto want =
            static_cast<std::uint32_t>(left < static_cast<std::int64_t>(sizeof chunk) ? left : sizeof chunk);
        // The provider is handed this local copy, at most 1024 bytes at a time: 2500 bytes go as
        // 1024, 1024 and 452.
        std::memcpy(chunk, buffer + total, want);
        const std::uint32_t wrote = m_provider->WriteAt(position + static_cast<std::uint64_t>(total), want, chunk);
        total += wrote;
        if (wrote < want)
            break;
    }
    return total;
}

std::int64_t COle2Stream::Write(const void* buffer, std::int64_t length) noexcept
{
    const std::int64_t wrote = writeFrom(m_position, static_cast<const std::uint8_t*>(buffer), length);
    // After a short write the position moves by the bytes written; on -1 it stays.
    if (wrote > 0)
        m_position += static_cast<std::uint64_t>(wrote);
    return wrote;
}

std::int64_t COle2Stream::WriteAtPreserve(const void* buffer, std::int64_t length, std::int64_t position) noexcept
{
    if (position < 0)
        return -1;
    return writeFrom(static_cast<std::uint64_t>(position), static_cast<const std::uint8_t*>(buffer), length);
}

}  // namespace corelib
