#include "corelib/runtime/CFileStream.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileHelpers.h"
#include "corelib/runtime/FileTimesRecord.h"
#include "corelib/runtime/PendingFileOperations.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace corelib
{

namespace
{

std::uint32_t listWord(const std::uint8_t* at) noexcept
{
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}

std::uint64_t listQword(const std::uint8_t* at) noexcept
{
    std::uint64_t value = 0;
    std::memcpy(&value, at, 8);
    return value;
}

// The status of the errno of a failed system call, kept as the thread's last error too.
int statusOfErrno()
{
    setLastErrorFromErrno();
    return statusFromLastError();
}

// Repeats a read or a write until size bytes have moved, an interrupted call again: the count moved, with
// failed set when a call failed (errno still tells why). With stopAtNone a call that moves nothing, the end of a
// file being read, ends it too.
template <typename Move>
std::uint64_t moveFully(std::uint64_t size, bool stopAtNone, bool& failed, Move move)
{
    std::uint64_t done = 0;
    failed = false;
    while (done < size)
    {
        const ssize_t moved = move(done);
        if (moved < 0)
        {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (moved == 0 && stopAtNone)
            break;
        done += static_cast<std::uint64_t>(moved);
    }
    return done;
}

}  // namespace

std::uint64_t attrListSize(const void* list) noexcept
{
    if (list == nullptr)
        return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(list);
    std::uint64_t at = 0;
    while (listWord(bytes + at) != 0)
        at += 8 + listWord(bytes + at + 4);
    return at + 8;
}

int attrListFind(const void* list, std::uint32_t tag, const std::uint8_t** dataOut, std::uint32_t* lengthOut) noexcept
{
    if (list == nullptr || dataOut == nullptr || lengthOut == nullptr)
        return kStatusInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(list);
    std::uint64_t at = 0;
    while (const std::uint32_t current = listWord(bytes + at))
    {
        const std::uint32_t length = listWord(bytes + at + 4);
        if (current == tag)
        {
            *dataOut = bytes + at + 8;
            *lengthOut = length;
            return kStatusSuccess;
        }
        at += 8 + length;
    }
    return kStatusNoSuchRecord;
}

bool attrListContains(const void* list, std::uint32_t tag) noexcept
{
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    return attrListFind(list, tag, &data, &length) == kStatusSuccess;
}

CFileStream::~CFileStream()
{
    close();
}

int CFileStream::open(const char* path, const void* attributeList, std::uint32_t flags)
{
    try
    {
        if (path != nullptr)
        {
            setPath(path);
        }
        else
        {
            if ((flags & kStreamScrambledTemporary) != 0)
                return kStatusNotSupported;
            char name[4096];
            if (makeTempFileName("ZLK", name, sizeof name, nullptr) != 0)
                return kStatusNoTemporaryName;
            setPath(name);
        }
        if (attributeList != nullptr)
        {
            // Scrambled content is not among what this stream stores.
            if (attrListContains(attributeList, kAttributeScrambled))
                return kStatusNotSupported;
            const auto* bytes = static_cast<const std::uint8_t*>(attributeList);
            m_attributes.assign(bytes, bytes + attrListSize(attributeList));
            std::uint32_t indexLength = 0;
            std::uint32_t serialLength = 0;
            const std::uint8_t* index = nullptr;
            const std::uint8_t* serial = nullptr;
            if (attrListFind(attributeList, kAttributeFileIndex, &index, &indexLength) == kStatusSuccess &&
                attrListFind(attributeList, kAttributeVolumeSerial, &serial, &serialLength) == kStatusSuccess &&
                indexLength == 8 && serialLength == 8)
            {
                m_fileIndex = listQword(index);
                m_volumeSerial = listQword(serial);
                m_identityKnown = true;
            }
        }
    }
    catch (const std::bad_alloc&)
    {
        return kStatusOutOfMemory;
    }
    return openHandle(flags);
}

int CFileStream::openHandle(std::uint32_t flags)
{
    if (m_fd >= 0)
        return kStatusAlreadyOpen;
    const bool reading = (flags & kStreamRead) != 0;
    const bool writing = (flags & kStreamWrite) != 0;
    int openFlags = O_CLOEXEC;
    if ((flags & kStreamCreateNew) != 0)
        openFlags |= O_CREAT | O_EXCL;
    else if ((flags & kStreamCreateAlways) != 0)
        openFlags |= O_CREAT | O_TRUNC;
    if (!reading && !writing && (openFlags & O_CREAT) == 0)
    {
        m_position = 0;
        return kStatusSuccess;
    }
    if (!hasPath())
        return kStatusAccessDenied;
    openFlags |= writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY;
    const int fd = ::open(path().c_str(), openFlags, 0600);
    if (fd < 0)
        return statusOfErrno();
    m_fd = fd;
    if (const int bound = bindIdentity(); bound != kStatusSuccess)
    {
        ::close(m_fd);
        m_fd = -1;
        return bound;
    }
    m_position = 0;
    return kStatusSuccess;
}

int CFileStream::bindIdentity()
{
    struct stat info
    {
    };
    if (::fstat(m_fd, &info) != 0)
        return statusOfErrno();
    const auto index = static_cast<std::uint64_t>(info.st_ino);
    const auto serial = static_cast<std::uint64_t>(info.st_dev);
    if (!m_identityKnown)
    {
        m_fileIndex = index;
        m_volumeSerial = serial;
        m_identityKnown = true;
        return kStatusSuccess;
    }
    if (index != m_fileIndex || serial != m_volumeSerial)
    {
        setLastErrorNumber(kErrorFileReplaced);
        return kStatusFileReplaced;
    }
    return kStatusSuccess;
}

int CFileStream::close()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    return kStatusSuccess;
}

void CFileStream::flush()
{
    if (m_fd >= 0)
        ::fsync(m_fd);
}

std::int64_t CFileStream::read(std::int64_t offset, void* buffer, std::uint64_t size)
{
    if (offset != -1 && seek(offset, 0) < 0)
        return -1;
    if (m_fd < 0 || (buffer == nullptr && size > 0))
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    bool failed = false;
    const std::uint64_t done =
        moveFully(size, true, failed, [&](std::uint64_t at) { return ::read(m_fd, out + at, size - at); });
    if (failed)
    {
        setLastErrorFromErrno();
        if (done == 0)
            return -1;
    }
    m_position += static_cast<std::int64_t>(done);
    return static_cast<std::int64_t>(done);
}

std::int64_t CFileStream::write(std::int64_t offset, const void* data, std::uint64_t size)
{
    if (offset != -1 && seek(offset, 0) < 0)
        return -1;
    if (m_fd < 0)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    if (size == 0)
    {
        if (::ftruncate(m_fd, m_position) != 0)
        {
            setLastErrorFromErrno();
            return -1;
        }
        return 0;
    }
    if (data == nullptr)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    const auto* in = static_cast<const std::uint8_t*>(data);
    bool failed = false;
    const std::uint64_t done =
        moveFully(size, false, failed, [&](std::uint64_t at) { return ::write(m_fd, in + at, size - at); });
    if (failed)
    {
        setLastErrorFromErrno();
        if (done == 0)
            return -1;
    }
    m_position += static_cast<std::int64_t>(done);
    return static_cast<std::int64_t>(done);
}

std::int64_t CFileStream::seek(std::int64_t offset, int origin)
{
    if (m_fd < 0 || origin < 0 || origin > 2)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    if ((origin == 1 && offset == 0) || (origin == 0 && offset == m_position))
        return m_position;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(m_fd, offset, whence);
    if (position < 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    m_position = position;
    return m_position;
}

std::int64_t CFileStream::size()
{
    struct stat info
    {
    };
    const int result = m_fd >= 0 ? ::fstat(m_fd, &info) : hasPath() ? ::stat(path().c_str(), &info) : -1;
    if (result != 0)
    {
        if (!hasPath() && m_fd < 0)
            setLastErrorNumber(kErrorAccessDenied);
        else
            setLastErrorFromErrno();
        return -1;
    }
    return info.st_size;
}

bool CFileStream::query(int kind, int subkind, const void* input, std::uint64_t inputSize, int* out)
{
    // Linux files carry no alternate data streams.
    if (kind != 0 || subkind != 0 || input != nullptr || inputSize != 0)
        return false;
    if (out != nullptr)
        *out = 0;
    return true;
}

bool CFileStream::exists()
{
    struct stat info
    {
    };
    return hasPath() && ::stat(path().c_str(), &info) == 0;
}

int CFileStream::deleteFile()
{
    if (!hasPath())
    {
        setLastErrorNumber(kErrorAccessDenied);
        return -1;
    }
    if (m_identityKnown)
    {
        struct stat info
        {
        };
        if (::lstat(path().c_str(), &info) != 0)
        {
            setLastErrorFromErrno();
            return -1;
        }
        if (static_cast<std::uint64_t>(info.st_ino) != m_fileIndex ||
            static_cast<std::uint64_t>(info.st_dev) != m_volumeSerial)
        {
            setLastErrorNumber(kErrorFileReplaced);
            return -1;
        }
    }
    if (::unlink(path().c_str()) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    return 0;
}

bool CFileStream::truncateSameFile()
{
    if (!hasPath())
        return false;
    const int fd = ::open(path().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
    {
        setLastErrorFromErrno();
        return false;
    }
    bool same = true;
    struct stat info
    {
    };
    if (m_identityKnown && ::fstat(fd, &info) == 0)
        same = static_cast<std::uint64_t>(info.st_ino) == m_fileIndex &&
               static_cast<std::uint64_t>(info.st_dev) == m_volumeSerial;
    bool truncated = false;
    if (!same)
        setLastErrorNumber(kErrorFileReplaced);
    else if (::ftruncate(fd, 0) == 0)
        truncated = true;
    else
        setLastErrorFromErrno();
    ::close(fd);
    return truncated;
}

int CFileStream::remove(std::uint32_t flags)
{
    close();
    // Deletions at the next start go through the process's pending list; without one nothing is touched.
    const auto pending = (flags & kStreamAtRestart) != 0 ? PendingFileOperations::processList() : nullptr;
    if ((flags & kStreamAtRestart) != 0 && pending == nullptr)
        return kStatusNotSupported;
    const bool emptied = truncateSameFile();
    if (pending != nullptr)
        return pending->schedule(path(), std::string());
    if (deleteFile() == 0)
    {
        m_identityKnown = false;
        return kStatusSuccess;
    }
    const int status = statusFromLastError();
    if (status == kStatusFileNotFound || status == kStatusPathNotFound)
        return kStatusSuccess;
    return emptied ? kStatusEmptiedNotRemoved : status;
}

int CFileStream::rename(const char* newPath, const void*, std::uint32_t flags)
{
    if (newPath == nullptr)
        return kStatusInvalidArgument;
    if (!hasPath())
        return kStatusAccessDenied;
    close();
    if ((flags & kStreamAtRestart) != 0)
    {
        const auto pending = PendingFileOperations::processList();
        if (pending == nullptr)
            return kStatusNotSupported;
        if (const int status = pending->schedule(path(), newPath); status != kStatusSuccess)
            return status;
    }
    else if ((flags & kRenameReplace) != 0)
    {
        if (::rename(path().c_str(), newPath) != 0)
            return statusOfErrno();
    }
    else
    {
        // Without replacing: a hard link fails when the target exists, then the old name goes.
        if (::link(path().c_str(), newPath) != 0)
            return statusOfErrno();
        ::unlink(path().c_str());
    }
    try
    {
        setPath(newPath);
    }
    catch (const std::bad_alloc&)
    {
        return kStatusOutOfMemory;
    }
    return kStatusSuccess;
}

namespace
{

void streamPut32(std::uint8_t* at, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

int CFileStream::getTimes(void* record, std::uint32_t* sizeInOut)
{
    if (!hasPath())
    {
        setLastErrorNumber(kErrorFileNotFound);
        return -1;
    }
    return getFileTimes(path().c_str(), record, sizeInOut);
}

int CFileStream::setTimes(const void* record, std::uint32_t size)
{
    if (!hasPath())
    {
        setLastErrorNumber(kErrorFileNotFound);
        return -1;
    }
    return setFileTimes(path().c_str(), record, size);
}

int CFileStream::exportMetadata(void* buffer, std::uint64_t* sizeInOut, std::uint32_t /*flags*/)
{
    if (sizeInOut == nullptr)
        return kStatusInvalidArgument;
    std::uint8_t list[8 + kFileTimesRecordSize];
    std::uint32_t recordSize = kFileTimesRecordSize;
    if (getTimes(list + 8, &recordSize) != 0)
        return statusFromError(lastErrorNumber());
    streamPut32(list, kMetadataFileTimes);
    streamPut32(list + 4, recordSize);
    const std::uint64_t needed = 8 + recordSize;
    const bool fits = *sizeInOut >= needed;
    *sizeInOut = needed;
    if (!fits)
        return kStatusBufferTooSmall;
    if (buffer != nullptr)
        std::memcpy(buffer, list, needed);
    return kStatusSuccess;
}

int CFileStream::importMetadata(const void* list, std::uint64_t size)
{
    if (list == nullptr)
        return kStatusInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(list);
    std::uint64_t at = 0;
    while (size - at >= 8)
    {
        const std::uint32_t tag = listWord(bytes + at);
        const std::uint32_t length = listWord(bytes + at + 4);
        if (length > size - at - 8)
            break;
        if (tag == kMetadataFileTimes && setTimes(bytes + at + 8, length) != 0)
            return statusFromError(lastErrorNumber());
        at += 8 + length;
    }
    return kStatusSuccess;
}

}  // namespace corelib
