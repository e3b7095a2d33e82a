/*
 * Serves a file on disk as a read-only stream over a descriptor. Open converts the wide path to
 * UTF-8 for the system call and keeps a wide copy for GetFileName. Reading, seeking and sizing
 * pass the descriptor to the shared file helpers. The descriptor and the path copy are set and
 * dropped together, through close.
 */
#include "corelib/pki/verify/ZelkOsApiAuthStream.h"

#include "corelib/runtime/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cwchar>

namespace corelib
{

namespace
{

// The path as the file system takes it: UTF-8; false for a code point that cannot be encoded.
char* utf8Path(const wchar_t* path) noexcept
{
    const std::size_t length = std::wcslen(path);
    // A code point takes at most four UTF-8 bytes, and one more byte holds the terminator.
    auto* out = static_cast<char*>(std::malloc(4 * length + 1));
    if (out == nullptr)
        return nullptr;
    std::size_t at = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        // Each wchar_t is taken as a whole code point, so surrogate halves are refused rather than
        // paired.
        const auto c = static_cast<std::uint32_t>(path[i]);
        if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        {
            std::free(out);
            return nullptr;
        }
        if (c < 0x80)
        {
            out[at++] = static_cast<char>(c);
        }
        else if (c < 0x800)
        {
            // For U+00E9 this gives 0xC0 | 3 = 0xC3, and the next line gives 0x80 | 0x29 = 0xA9.
            out[at++] = static_cast<char>(0xC0 | (c >> 6));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out[at++] = static_cast<char>(0xE0 | (c >> 12));
            out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
        else
        {
            out[at++] = static_cast<char>(0xF0 | (c >> 18));
            out[at++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out[at++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[at++] = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out[at] = '\0';
    return out;
}

}  // namespace

ZelkOsApiAuthStream::~ZelkOsApiAuthStream()
{
    close();
}

void ZelkOsApiAuthStream::close() noexcept
{
    if (m_handle >= 0)
        ::close(m_handle);
    // Resetting both members makes a repeated close harmless; Open, its failure paths and the
    // destructor all call it.
    m_handle = -1;
    std::free(m_path);
    m_path = nullptr;
}

bool ZelkOsApiAuthStream::Open(const wchar_t* path) noexcept
{
    close();
    if (path == nullptr)
        return false;
    char* narrow = utf8Path(path);
    const std::size_t length = std::wcslen(path);
    m_path = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    // A null narrow means either no memory or a path that cannot be encoded; both fail before the
    // file system is touched.
    if (narrow == nullptr || m_path == nullptr)
    {
        std::free(narrow);
        close();
        return false;
    }
    std::wmemcpy(m_path, path, length + 1);
    // O_CLOEXEC keeps the descriptor from leaking into programs the process executes.
    m_handle = ::open(narrow, O_RDONLY | O_CLOEXEC);
    std::free(narrow);
    if (m_handle < 0)
    {
        // Drops the path copy as well, so GetFileName answers false after a failed Open.
        close();
        return false;
    }
    return true;
}

std::int64_t ZelkOsApiAuthStream::Read(void* buffer, std::int32_t count) noexcept
{
    if (m_handle < 0 || buffer == nullptr || count < 0)
        return -1;
    return fileReadFully(m_handle, buffer, static_cast<std::uint64_t>(count));
}

std::int64_t ZelkOsApiAuthStream::Seek(std::int64_t offset, int origin) noexcept
{
    // After close the handle is -1 and is passed on as it is, so the helper decides the answer for
    // a closed stream.
    return descriptorSeek(m_handle, offset, origin);
}

std::int64_t ZelkOsApiAuthStream::GetSize() noexcept
{
    return descriptorSize(m_handle);
}

bool ZelkOsApiAuthStream::GetFileName(const wchar_t** path, std::uint64_t* value) noexcept
{
    // The caller receives the stream's own buffer, valid only until the next Open, close or
    // destruction, and must not free it.
    if (m_path == nullptr || path == nullptr)
        return false;
    *path = m_path;
    if (value != nullptr)
        *value = 0;
    return true;
}

}  // namespace corelib
