/*
 * Manages a malloc buffer that holds one dotted text and is reused while it is large enough.
 */
#include "corelib/pki/pkcs7/OidText.h"

#include <cstdlib>
#include <cstring>

namespace corelib
{

void OidText::Clear() noexcept
{
    std::free(m_text);
    m_text = nullptr;
    m_capacity = 0;
}

// Growing drops the old text and leaves the new buffer unwritten, so the caller must fill it
// before it is read as a string. When malloc fails, the old buffer stays.
bool OidText::Reserve(std::uint64_t size) noexcept
{
    if (m_capacity >= size)
        return true;
    auto* buffer = static_cast<char*>(std::malloc(size));
    if (buffer == nullptr)
        return false;
    std::free(m_text);
    m_text = buffer;
    m_capacity = size;
    return true;
}

bool OidText::Assign(const char* text) noexcept
{
    if (text == nullptr)
        return false;
    // The terminator counts: "1.2.840" needs 8 bytes.
    const std::uint64_t size = std::strlen(text) + 1;
    if (m_capacity < size)
    {
        Clear();
        if (!Reserve(size))
            return false;
    }
    std::memcpy(m_text, text, size);
    return true;
}

bool OidText::CopyFrom(const OidText& other) noexcept
{
    if (this == &other)
        return true;
    if (other.m_text == nullptr)
    {
        Clear();
        return true;
    }
    // Allocated before Clear, so running out of memory leaves the present text as it was.
    auto* buffer = static_cast<char*>(std::malloc(other.m_capacity));
    if (buffer == nullptr)
        return false;
    std::memcpy(buffer, other.m_text, std::strlen(other.m_text) + 1);
    Clear();
    m_text = buffer;
    m_capacity = other.m_capacity;
    return true;
}

bool OidText::Equals(const char* text) const noexcept
{
    return text != nullptr && m_text != nullptr && std::strcmp(m_text, text) == 0;
}

}  // namespace corelib
