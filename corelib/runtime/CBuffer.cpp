#include "corelib/runtime/CBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace corelib
{

namespace
{

constexpr std::uint64_t kBufferPage = 4096;

}  // namespace

CBuffer::~CBuffer()
{
    // A subclass's release() is gone by now: its destructor frees the block itself when it replaced it.
    if (m_block != nullptr)
        std::free(m_block);
}

void* CBuffer::reallocate(void* block, std::size_t newSize)
{
    return std::realloc(block, newSize);
}

void* CBuffer::allocate(std::size_t size)
{
    return std::malloc(size);
}

void CBuffer::release(void* block)
{
    std::free(block);
}

bool CBuffer::ensureTail(std::uint64_t more)
{
    if (m_start != m_block)
    {
        if (m_size > 0)
            std::memmove(m_block, m_start, m_size);
        m_start = m_block;
    }
    if (more > std::numeric_limits<std::uint64_t>::max() - m_size)
        return false;
    const std::uint64_t needed = m_size + more;
    if (needed <= m_capacity)
        return true;
    std::uint64_t grown = m_capacity + m_capacity / 2;
    if (grown < needed)
        grown = needed;
    if (grown > std::numeric_limits<std::size_t>::max() - kBufferPage)
        return false;
    grown = (grown + kBufferPage - 1) / kBufferPage * kBufferPage;
    void* block = m_block == nullptr ? allocate(grown) : reallocate(m_block, grown);
    if (block == nullptr)
        return false;
    m_block = static_cast<std::uint8_t*>(block);
    m_start = m_block;
    m_capacity = grown;
    return true;
}

bool CBuffer::appendRecord(std::uint32_t tag, const void* data, std::uint32_t length)
{
    if (length > 0 && data == nullptr)
        return false;
    if (!ensureTail(8ull + length))
        return false;
    std::uint8_t* out = m_start + m_size;
    for (int i = 0; i < 4; ++i)
    {
        out[i] = static_cast<std::uint8_t>(tag >> (8 * i));
        out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    if (length > 0)
        std::memcpy(out + 8, data, length);
    m_size += 8ull + length;
    return true;
}

std::int64_t CBuffer::append(const void* data, std::uint64_t length)
{
    if (length == 0)
        return static_cast<std::int64_t>(m_size);
    if (data == nullptr || length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return -1;
    // The data may lie inside this buffer: keep its offset across a growth.
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const bool inside = m_block != nullptr && bytes >= m_block && bytes < m_block + m_capacity;
    const std::uint64_t insideOffset = inside ? static_cast<std::uint64_t>(bytes - m_start) : 0;
    if (!ensureTail(length))
        return -1;
    if (inside)
        bytes = m_start + insideOffset;
    const std::uint64_t offset = m_size;
    std::memmove(m_start + offset, bytes, length);
    m_size += length;
    return static_cast<std::int64_t>(offset);
}

std::int64_t CBuffer::appendString(const char* text)
{
    if (text == nullptr)
        return -1;
    if (m_size > 0 && m_start[m_size - 1] == 0)
        --m_size;
    return append(text, std::strlen(text) + 1);
}

std::int64_t CBuffer::appendWideString(const char16_t* text, std::uint64_t count)
{
    if (text == nullptr && count > 0)
        return -1;
    if (count > std::numeric_limits<std::uint64_t>::max() / 4)
        return -1;
    if (m_size >= 2 && m_start[m_size - 1] == 0 && m_start[m_size - 2] == 0)
        m_size -= 2;
    std::uint64_t units = count;
    const bool terminated = count > 0 && text[count - 1] == 0;
    if (!ensureTail(units * 2 + (terminated ? 0 : 2)))
        return -1;
    const std::uint64_t offset = m_size;
    if (units > 0)
        std::memcpy(m_start + m_size, text, units * 2);
    m_size += units * 2;
    if (!terminated)
    {
        m_start[m_size] = 0;
        m_start[m_size + 1] = 0;
        m_size += 2;
    }
    return static_cast<std::int64_t>(offset);
}

bool CBuffer::erase(std::uint64_t offset, std::uint64_t length)
{
    if (offset > m_size || length > m_size - offset)
        return false;
    std::memmove(m_start + offset, m_start + offset + length, m_size - offset - length);
    m_size -= length;
    return true;
}

std::uint8_t* CBuffer::detach(std::uint64_t* sizeOut)
{
    std::uint8_t* result = nullptr;
    const std::uint64_t size = m_size;
    if (size == 0)
    {
        if (m_block != nullptr)
            release(m_block);
    }
    else
    {
        if (m_start != m_block)
            std::memmove(m_block, m_start, size);
        void* shrunk = reallocate(m_block, size);
        result = static_cast<std::uint8_t*>(shrunk != nullptr ? shrunk : m_block);
    }
    if (sizeOut != nullptr)
        *sizeOut = size;
    m_block = m_start = nullptr;
    m_capacity = m_size = 0;
    return result;
}

void CBuffer::clear() noexcept
{
    m_size = 0;
    m_start = m_block;
}

std::uint8_t* CBuffer::reserveTail(std::uint64_t n)
{
    if (!ensureTail(n))
        return nullptr;
    return m_start + m_size;
}

bool CBuffer::commit(std::uint64_t n) noexcept
{
    const std::uint64_t used = static_cast<std::uint64_t>(m_start - m_block) + m_size;
    if (n > m_capacity - used)
        return false;
    m_size += n;
    return true;
}

void CBuffer::consume(std::uint64_t n) noexcept
{
    if (n >= m_size)
    {
        clear();
        return;
    }
    m_start += n;
    m_size -= n;
}

void CBuffer::takeFrom(CBuffer& other) noexcept
{
    if (&other == this)
        return;
    if (m_block != nullptr)
        release(m_block);
    m_block = other.m_block;
    m_start = other.m_start;
    m_capacity = other.m_capacity;
    m_size = other.m_size;
    other.m_block = other.m_start = nullptr;
    other.m_capacity = other.m_size = 0;
}

}  // namespace corelib
