/*
 * Reads and seeks over a borrowed byte range, with a position that is never negative.
 */
#include "corelib/pki/signedobj/MemoryAuthStream.h"

#include <cstring>

namespace corelib
{

std::int64_t MemoryAuthStream::Read(void* buffer, std::int32_t count) noexcept
{
    if (count < 0 || (buffer == nullptr && count > 0))
        return -1;
    std::int64_t available = m_size - m_position;
    // Seek may leave the position past the end; reading there gives 0, as at end of file.
    if (available <= 0)
        return 0;
    if (available > count)
        available = count;
    std::memcpy(buffer, m_bytes + m_position, static_cast<std::size_t>(available));
    m_position += available;
    return available;
}

std::int64_t MemoryAuthStream::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    std::int64_t from = 0;
    if (origin == 1)
        from = m_position;
    else if (origin == 2)
        from = m_size;
    else if (origin != 0)
        return -1;
    // Tested by subtraction so the sum cannot overflow: from 10 with offset INT64_MAX - 5 is
    // refused, because 10 > 5.
    if ((offset > 0 && from > INT64_MAX - offset) || from + offset < 0)
        return -1;
    m_position = from + offset;
    return m_position;
}

}  // namespace corelib
