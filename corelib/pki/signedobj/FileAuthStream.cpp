#include "corelib/pki/signedobj/FileAuthStream.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace corelib
{

FileAuthStream* FileAuthStream::open(const char* path) noexcept
{
    if (path == nullptr)
        return nullptr;
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    auto* stream = new (std::nothrow) FileAuthStream(descriptor);
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}

FileAuthStream::~FileAuthStream()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::int64_t FileAuthStream::Read(void* buffer, std::int32_t count) noexcept
{
    if (m_descriptor < 0 || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    std::int64_t total = 0;
    auto* bytes = static_cast<char*>(buffer);
    while (total < count)
    {
        const ssize_t got = ::read(m_descriptor, bytes + total, static_cast<std::size_t>(count - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

std::int64_t FileAuthStream::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    if (m_descriptor < 0)
        return -1;
    int whence = SEEK_SET;
    if (origin == 1)
        whence = SEEK_CUR;
    else if (origin == 2)
        whence = SEEK_END;
    else if (origin != 0)
        return -1;
    const off_t position = ::lseek(m_descriptor, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t FileAuthStream::GetSize() noexcept
{
    struct stat status
    {
    };
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace corelib
