#include "corelib/runtime/CMemoryReadStream.h"

#include <algorithm>
#include <cstring>

namespace corelib
{

std::int64_t CMemoryReadStream::read(std::int64_t offset, void* buffer, std::uint64_t size)
{
    if (offset != -1 && seek(offset, 0) < 0)
        return -1;
    if (buffer == nullptr && size != 0)
        return -1;
    const std::uint64_t count = std::min<std::uint64_t>(size, m_bytes.size() - m_position);
    if (count != 0)
        std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return static_cast<std::int64_t>(count);
}

std::int64_t CMemoryReadStream::seek(std::int64_t offset, int origin)
{
    std::int64_t base = 0;
    if (origin == 1)
        base = static_cast<std::int64_t>(m_position);
    else if (origin == 2)
        base = static_cast<std::int64_t>(m_bytes.size());
    else if (origin != 0)
        return -1;
    if (offset < -base || offset > static_cast<std::int64_t>(m_bytes.size()) - base)
        return -1;
    m_position = static_cast<std::uint64_t>(base + offset);
    return static_cast<std::int64_t>(m_position);
}

}  // namespace corelib
