#include "corelib/pki/containers/ByteArray.h"

#include <algorithm>
#include <cstring>

namespace corelib
{

ByteArray::ByteArray(const ByteArray& other, std::int64_t offset, std::int64_t length) noexcept
    : m_buffer(other.m_buffer), m_offset(offset), m_length(length)
{
}

ByteArray& ByteArray::operator=(const ByteArray& other) noexcept
{
    if (this == &other)
        return *this;
    m_buffer = other.m_buffer;
    m_offset = other.m_offset;
    m_length = other.m_length;
    return *this;
}

unsigned char* ByteArray::GetData() const noexcept
{
    if (!m_buffer || m_buffer->GetData() == nullptr)
        return nullptr;
    return m_buffer->GetData() + m_offset;
}

unsigned char* ByteArray::ElementAt(std::int64_t index) const noexcept
{
    return m_buffer->GetData() + m_offset + index;
}

unsigned char ByteArray::GetAt(std::int64_t index) const noexcept
{
    return m_buffer->GetData()[m_offset + index];
}

bool ByteArray::SetSize(std::int64_t newSize, std::int64_t growthStep) noexcept
{
    if (!m_buffer)
    {
        m_buffer = MakeCounted<ByteBuffer>();
        if (!m_buffer)
            return false;
    }
    if (!m_buffer->SetSize(newSize, growthStep))
        return false;
    m_offset = 0;
    m_length = newSize;
    return true;
}

bool ByteArray::Assign(std::int64_t length, const void* source, std::int64_t growthStep) noexcept
{
    if (length <= 0 || source == nullptr)
        return false;
    if (!SetSize(length, growthStep))
        return false;
    std::memcpy(GetData(), source, static_cast<std::size_t>(length));
    return true;
}

bool ByteArray::CopyTo(std::int64_t sourceOffset, ByteArray& target, std::int64_t targetOffset,
                       std::int64_t count) const noexcept
{
    if (count == 0)
        return true;
    if (sourceOffset < 0 || count < 0 || targetOffset < 0 || m_length - sourceOffset - count < 0)
        return false;
    if (targetOffset >= target.m_length)
        return false;
    // Growing makes the target's view its whole buffer, so the place is taken in buffer terms first.
    const std::int64_t place = target.m_offset + targetOffset;
    if (targetOffset + count > target.m_length && !target.SetSize(place + count))
        return false;
    std::memmove(target.m_buffer->GetData() + place, GetData() + sourceOffset, static_cast<std::size_t>(count));
    return true;
}

bool ByteArray::DeepCopy(const ByteArray& other) noexcept
{
    if (!other.m_buffer)
        return false;
    CountedPtr<ByteBuffer> fresh = MakeCounted<ByteBuffer>();
    if (!fresh || !fresh->SetSize(other.m_buffer->GetSize()))
        return false;
    if (other.m_buffer->GetSize() > 0)
        std::memcpy(fresh->GetData(), other.m_buffer->GetData(), static_cast<std::size_t>(other.m_buffer->GetSize()));
    m_buffer = std::move(fresh);
    m_offset = other.m_offset;
    m_length = other.m_length;
    return true;
}

bool ByteArray::CopyTail(const ByteArray& source, std::int64_t offset) noexcept
{
    if (source.m_length == 0)
        return true;
    if (offset < 0 || source.m_length - offset <= 0)
        return false;
    ByteArray tail;
    if (!tail.Assign(source.m_length - offset, source.GetData() + offset))
        return false;
    *this = tail;
    return true;
}

bool ByteArray::SetView(const ByteArray& source, std::int64_t offset, std::int64_t length) noexcept
{
    if (!source.m_buffer || offset < 0 || length < 0 || offset > source.m_length - length)
        return false;
    const std::int64_t start = source.m_offset + offset;
    m_buffer = source.m_buffer;
    m_offset = start;
    m_length = length;
    return true;
}

std::int64_t ByteArray::Append(const ByteArray& other) noexcept
{
    if (!m_buffer)
        return m_length;
    if (m_buffer.block() == other.m_buffer.block())
        return -1;
    const std::int64_t before = m_length;
    const std::int64_t oldSize = m_buffer->GetSize();
    const std::int64_t extra = other.m_buffer ? other.m_buffer->GetSize() : 0;
    if (!m_buffer->SetSize(oldSize + extra))
        return -1;
    if (extra > 0)
        std::memcpy(m_buffer->GetData() + oldSize, other.m_buffer->GetData(), static_cast<std::size_t>(extra));
    m_offset = 0;
    m_length = oldSize + extra;
    return before;
}

bool ByteArray::Attach(ByteBuffer* array) noexcept
{
    if (array == nullptr)
        return false;
    Clear();
    void* memory = std::malloc(sizeof(RefCount_del<ByteBuffer>));
    if (memory == nullptr)
        return false;
    auto* block = new (memory) RefCount_del<ByteBuffer>(array);
    m_buffer = CountedPtr<ByteBuffer>(array, block);
    m_offset = 0;
    m_length = array->GetSize();
    return true;
}

void ByteArray::Clear() noexcept
{
    m_buffer.reset();
    m_offset = 0;
    m_length = 0;
}

void ByteArray::Reverse() noexcept
{
    unsigned char* data = GetData();
    if (data != nullptr && m_length > 0)
        std::reverse(data, data + m_length);
}

bool ByteArray::Equals(const ByteArray& other) const noexcept
{
    return m_length == other.m_length &&
           (m_length == 0 || std::memcmp(GetData(), other.GetData(), static_cast<std::size_t>(m_length)) == 0);
}

bool ByteArray::EqualsBytes(std::int64_t length, const void* bytes) const noexcept
{
    return length == m_length &&
           (m_length == 0 ||
            (bytes != nullptr && std::memcmp(GetData(), bytes, static_cast<std::size_t>(m_length)) == 0));
}

std::int64_t ByteArray::ToCString(char* output, std::int64_t capacity) const noexcept
{
    if (output == nullptr || capacity < m_length + 1)
        return 0;
    if (m_length > 0)
        std::memcpy(output, GetData(), static_cast<std::size_t>(m_length));
    output[m_length] = '\0';
    return m_length;
}

bool ByteArray::stripLeadingZeros(ByteArray& output) const noexcept
{
    std::int64_t first = 0;
    while (first + 1 < m_length && GetAt(first) == 0)
        ++first;
    if (m_length == 0)
        return output.SetSize(0);
    ByteArray copy;
    if (!copy.Assign(m_length - first, GetData() + first))
        return false;
    output = copy;
    return true;
}

std::int32_t CompareByteArrays(const ByteArray* first, const ByteArray* second) noexcept
{
    if (first == nullptr || second == nullptr)
        return -2;
    if (first->GetLength() != second->GetLength())
        return static_cast<std::int32_t>(first->GetLength() - second->GetLength());
    if (first->GetLength() == 0)
        return 0;
    return std::memcmp(first->GetData(), second->GetData(), static_cast<std::size_t>(first->GetLength()));
}

}  // namespace corelib
