/*
 * Serves a file under check from a POSIX descriptor that the object owns and closes. Reads and
 * seeks share the descriptor's own position.
 */
#include "corelib/pki/signedobj/FileAuthStream.h"

#include "corelib/runtime/FileHelpers.h"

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
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    auto* stream = new (std::nothrow) FileAuthStream(descriptor);
    // No object took ownership, so the descriptor must be closed here.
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
    // A null buffer is accepted only for a count of 0.
    if (m_descriptor < 0 || count < 0 || (buffer == nullptr && count > 0))
        return -1;
    return fileReadFully(m_descriptor, buffer, static_cast<std::uint64_t>(count));
}

std::int64_t FileAuthStream::Seek(std::int64_t offset, std::int32_t origin) noexcept
{
    return descriptorSeek(m_descriptor, offset, origin);
}

std::int64_t FileAuthStream::GetSize() noexcept
{
    return descriptorSize(m_descriptor);
}

}  // namespace corelib
