/*
 * File helpers over POSIX calls that report failure as -1 or null, in most cases with a runtime
 * error number stored as the thread's last error. Opening goes through one attempt that also takes
 * an flock, and a loop around it that waits and tries again. A listing keeps its next entry read
 * ahead in a FindState, which passes from the find-first calls through findNext to findClose. The
 * remaining helpers copy, cut, map and truncate file data, create folders and temporary files, and
 * carry times and attributes between the file system and the byte record handled by
 * FileTimesRecord.
 */
#include "corelib/runtime/FileHelpers.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileTime.h"
#include "corelib/runtime/FileTimesRecord.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

namespace corelib
{

namespace
{

// Makes one attempt to open and lock, without waiting. The flock belongs to the open file, so the
// returned descriptor carries it until it is closed, and it binds only programs that also use
// flock.
int openOnce(const char* path, std::uint32_t flags, int disposition)
{
    // With neither flag given the file is opened for reading.
    const bool reading = (flags & kFileRead) != 0;
    const bool writing = (flags & kFileWrite) != 0;
    int openFlags = O_CLOEXEC | (writing ? (reading ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition)
    {
    case kCreateNew:
        openFlags |= O_CREAT | O_EXCL;
        break;
    case kCreateAlways:
        openFlags |= O_CREAT | O_TRUNC;
        break;
    case kOpenExisting:
        break;
    case kOpenAlways:
        openFlags |= O_CREAT;
        break;
    case kTruncateExisting:
        openFlags |= O_TRUNC;
        break;
    default:
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    // Truncating must wait until the sharing check has passed: open first, cut afterwards.
    const bool truncate = (openFlags & O_TRUNC) != 0;
    openFlags &= ~O_TRUNC;
    // The mode counts only when the call creates the file; an existing file keeps its permissions.
    const int fd = ::open(path, openFlags, 0600);
    if (fd < 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    // Every open takes part in the sharing: unrestricted opens share among themselves; a restricted writer
    // shares with nobody, a restricted reader with every reader.
    const bool restricted = (flags & kFileRestrictedSharing) != 0;
    const int lock = restricted && writing ? LOCK_EX : LOCK_SH;
    // LOCK_NB makes a conflict return at once, which leaves the waiting to the loop in fileOpenEx.
    if (::flock(fd, lock | LOCK_NB) != 0)
    {
        // The number is saved first because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        // A lock held elsewhere gets its own number, since that is one of the two errors
        // fileOpenEx tries again for.
        setLastErrorNumber(error == EWOULDBLOCK ? kErrorSharingViolation : errorFromErrno(error));
        return -1;
    }
    // The lock is held by now, so a file that someone else has locked against this open keeps its
    // contents.
    if (truncate && ::ftruncate(fd, 0) != 0)
    {
        setLastErrorFromErrno();
        ::close(fd);
        return -1;
    }
    return fd;
}

// Builds runtime attribute bits from mode and name. A regular file ".profile" with mode 0444 gives
// 0x040 | 0x001 | 0x002 = 0x043. Read-only means that nobody has write permission, not merely that
// the caller lacks it.
std::uint32_t attributesOf(const struct stat& info, const std::string& name)
{
    std::uint32_t bits = 0;
    if (S_ISDIR(info.st_mode))
        bits |= kAttrDirectory;
    else
        bits |= kAttrRegular;
    // Can be true only for results of lstat, because stat follows the link. A link is not a
    // directory, so it carries the regular bit as well.
    if (S_ISLNK(info.st_mode))
        bits |= kAttrReparsePoint;
    if ((info.st_mode & 0222) == 0)
        bits |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        bits |= kAttrHidden;
    return bits;
}

// Moves to the next entry whose name matches; sets the end flag when there is none.
void advance(FindState& state)
{
    while (dirent* entry = ::readdir(state.directory))
    {
        // Hidden names match "*" too, as every name matches "*.*" there.
        if (state.pattern.empty() || ::fnmatch(state.pattern.c_str(), entry->d_name, 0) == 0)
        {
            state.current = entry->d_name;
            return;
        }
    }
    state.ended = true;
}

// Opens the folder and reads ahead to the first match, so a non-null result has at least one entry
// to give. The caller owns the state and must release it with findClose. On failure the folder is
// closed and the state deleted here.
FindState* startFind(const std::string& folder, const std::string& pattern)
{
    auto* state = new (std::nothrow) FindState;
    if (state == nullptr)
    {
        setLastErrorNumber(kErrorOutOfMemory);
        return nullptr;
    }
    try
    {
        state->folder = folder.empty() ? "." : folder;
        state->pattern = pattern;
        state->directory = ::opendir(state->folder.c_str());
        if (state->directory == nullptr)
        {
            // Stored before the delete, while errno still holds the result of opendir.
            setLastErrorFromErrno();
            delete state;
            return nullptr;
        }
        advance(*state);
        if (state->ended)
        {
            setLastErrorNumber(kErrorFileNotFound);
            ::closedir(state->directory);
            delete state;
            return nullptr;
        }
    }
    catch (const std::bad_alloc&)
    {
        // The strings can throw before opendir has run; the pointer is then still null and there
        // is nothing to close.
        if (state->directory != nullptr)
            ::closedir(state->directory);
        delete state;
        setLastErrorNumber(kErrorOutOfMemory);
        return nullptr;
    }
    return state;
}

}  // namespace

// Repeats openOnce while the failure is one that time may cure. A retryMs of 500 gives a step of
// 200 and pauses of 200, 200 and 100 ms, so four attempts; 2000 gives a step of 400 and six
// attempts. With 0 there is a single attempt.
int fileOpenEx(const char* path, std::uint32_t flags, int disposition, std::uint32_t retryMs, RetrySleeper sleeper)
{
    if (path == nullptr || *path == '\0')
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    if (disposition < kCreateNew || disposition > kTruncateExisting)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    const std::uint32_t step = std::max<std::uint32_t>(200, retryMs / 5);
    std::uint32_t remaining = retryMs;
    while (true)
    {
        const int fd = openOnce(path, flags, disposition);
        if (fd >= 0)
            return fd;
        // The loop decides by the last error that openOnce stored, so each failing path in there
        // has to set one.
        const int error = lastErrorNumber();
        if ((error != kErrorSharingViolation && error != kErrorFileNotFound) || remaining == 0)
            return -1;
        // Taking the smaller value keeps the subtraction below from wrapping under zero and makes
        // the pauses add up to exactly retryMs.
        const std::uint32_t pause = std::min(step, remaining);
        if (sleeper != nullptr)
            sleeper(pause);
        else
            sleepMs(pause);
        remaining -= pause;
    }
}

int fileOpen(const char* path, std::uint32_t flags, int disposition)
{
    return fileOpenEx(path, flags, disposition, 0);
}

int fileClose(int fd)
{
    if (::close(fd) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    return 0;
}

FindState* findFirst(const char* pattern)
{
    if (pattern == nullptr || *pattern == '\0')
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    const std::string text = pattern;
    const std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return startFind(".", text);
    // For "/etc*" the slash is at 0 and the part before it would be empty, which startFind takes
    // as the current folder; the root has to be named outright.
    return startFind(slash == 0 ? "/" : text.substr(0, slash), text.substr(slash + 1));
}

FindState* findFirstInDirectory(const char* directory)
{
    if (directory == nullptr || *directory == '\0')
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return nullptr;
    }
    return startFind(directory, "*");
}

// Hands out the entry that was read ahead, then looks for the following one. The call that returns
// the last entry therefore still succeeds, and the next one fails with file not found.
int findNext(FindState* state, const char** nameOut, FindEntryInfo* info)
{
    if (state == nullptr || state->ended)
    {
        setLastErrorNumber(kErrorFileNotFound);
        return -1;
    }
    // The name is copied because advance replaces current before the caller sees it. It is cut to
    // 260 bytes to leave room for the terminator.
    const std::size_t length = std::min(state->current.size(), sizeof state->name - 1);
    std::memcpy(state->name, state->current.data(), length);
    state->name[length] = '\0';
    if (nameOut != nullptr)
        *nameOut = state->name;
    if (info != nullptr)
    {
        *info = FindEntryInfo();
        struct stat entry
        {
        };
        // Uses the uncut name, so that the lookup finds the entry even if the copy was shortened.
        const std::string full = state->folder + "/" + state->current;
        // An entry that can't be examined, such as one deleted since it was read, is still listed,
        // with its information left at zero.
        if (::lstat(full.c_str(), &entry) == 0)
        {
            info->size = static_cast<std::uint64_t>(entry.st_size);
            info->lastWriteTime = fileTimeFromUnix(entry.st_mtim.tv_sec, entry.st_mtim.tv_nsec);
            info->attributes = attributesOf(entry, state->current);
        }
    }
    advance(*state);
    return 0;
}

// Frees the state whatever the result, so the pointer and the name returned by findNext are
// invalid afterwards.
int findClose(FindState* state)
{
    if (state == nullptr)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    const int result = ::closedir(state->directory);
    delete state;
    return result == 0 ? 0 : -1;
}

// Tries the folder itself first and climbs only when a parent is missing. For "a/b/c" with just
// "a" present, the first mkdir fails, the call for "a/b" succeeds, and the second mkdir then makes
// "c".
int createDirectory(const char* path)
{
    if (path == nullptr || *path == '\0')
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    if (::mkdir(path, 0700) == 0 || errno == EEXIST)
        return 0;
    if (errno != ENOENT)
    {
        setLastErrorFromErrno();
        return -1;
    }
    std::string parent = path;
    // Without this the last slash of "a/b/" would yield "a/b" as the parent, which is the same
    // folder again.
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    // No parent is left to create, so the recursion ends here.
    if (slash == std::string::npos || slash == 0)
    {
        setLastErrorNumber(kErrorPathNotFound);
        return -1;
    }
    parent.resize(slash);
    if (createDirectory(parent.c_str()) != 0)
        return -1;
    // Another process may have made the folder in the meantime, which again counts as success.
    if (::mkdir(path, 0700) == 0 || errno == EEXIST)
        return 0;
    setLastErrorFromErrno();
    return -1;
}

int removeDirectory(const char* path)
{
    if (path == nullptr || ::rmdir(path) != 0)
    {
        if (path == nullptr)
            setLastErrorNumber(kErrorInvalidArgument);
        else
            setLastErrorFromErrno();
        return -1;
    }
    return 0;
}

// Both positions move along with the copy. A result smaller than count means the source ended
// early; after -1 part of the data may already have been written.
std::int64_t copyFileData(int source, int destination, std::int64_t count)
{
    std::uint8_t block[512];
    std::int64_t copied = 0;
    while (count < 0 || copied < count)
    {
        // A count of 1200 asks for 512, 512 and 176 bytes when the reads are full. The minimum is
        // taken in 64 bits before narrowing, so a large remainder isn't cut off.
        const std::size_t want =
            count < 0 ? sizeof block : static_cast<std::size_t>(std::min<std::int64_t>(sizeof block, count - copied));
        // An interrupted read has moved nothing and is simply repeated.
        const ssize_t got = ::read(source, block, want);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            return -1;
        }
        if (got == 0)
            break;
        // A write may take fewer bytes than offered, so the rest of the block is offered again
        // until it is used up.
        for (ssize_t done = 0; done < got;)
        {
            const ssize_t put = ::write(destination, block + done, static_cast<std::size_t>(got - done));
            if (put < 0)
            {
                if (errno == EINTR)
                    continue;
                setLastErrorFromErrno();
                return -1;
            }
            done += put;
        }
        copied += got;
    }
    return copied;
}

// A single read may return less than asked for without being at the end, hence the loop. A result
// below count means the end was reached and is not an error.
std::int64_t fileReadFully(int fd, void* buffer, std::uint64_t count)
{
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint64_t done = 0;
    while (done < count)
    {
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<std::uint64_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// In a file of 10000 bytes, cutting 3000 at 1000 moves the 6000 bytes from 4000 on down in blocks
// of 2048, 2048 and 1904, then shortens the file to 7000. The positioned calls leave the
// descriptor's own position alone.
std::int64_t fileCutRange(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (length == 0)
        return 0;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Written as a subtraction because offset + length could overflow; the first test ensures that
    // size - offset doesn't wrap.
    if (offset > size || length > size - offset)
    {
        setLastErrorNumber(kErrorInvalidArgument);
        return -1;
    }
    std::uint8_t block[2048];
    std::uint64_t readAt = offset + length;
    std::uint64_t writeAt = offset;
    // Going upwards is needed: writeAt stays below readAt, so a block never overwrites bytes that
    // are still to be read.
    while (readAt < size)
    {
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, size - readAt));
        if (::pread(fd, block, chunk, static_cast<off_t>(readAt)) != static_cast<ssize_t>(chunk) ||
            ::pwrite(fd, block, chunk, static_cast<off_t>(writeAt)) != static_cast<ssize_t>(chunk))
        {
            setLastErrorFromErrno();
            return -1;
        }
        readAt += chunk;
        writeAt += chunk;
    }
    if (::ftruncate(fd, static_cast<off_t>(size - length)) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    return static_cast<std::int64_t>(length);
}

// Compares the inode and the device together, because inode numbers are unique only within one
// file system.
int fileTruncateIfSame(int fd, std::uint64_t position, const std::uint64_t* fileIndex,
                       const std::uint64_t* volumeSerial)
{
    struct stat info
    {
    };
    if (fileIndex != nullptr && volumeSerial != nullptr && ::fstat(fd, &info) == 0 &&
        (static_cast<std::uint64_t>(info.st_ino) != *fileIndex ||
         static_cast<std::uint64_t>(info.st_dev) != *volumeSerial))
    {
        setLastErrorNumber(kErrorFileReplaced);
        return -1;
    }
    if (::ftruncate(fd, static_cast<off_t>(position)) != 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    return 0;
}

bool hasAlternateStreams(int) noexcept
{
    return false;
}

namespace
{

// Turns a file time into a timespec for utimensat. Zero becomes UTIME_OMIT, which leaves that time
// unchanged, and times before 1970 are raised to 1970. A value 15,000,000 units past 1970 gives 1
// s and 500,000,000 ns.
timespec helperTimespecOf(std::uint64_t fileTime) noexcept
{
    timespec time{};
    if (fileTime == 0)
    {
        time.tv_nsec = UTIME_OMIT;
        return time;
    }
    const std::uint64_t epoch = kSecondsFrom1601To1970 * kFileTimeUnitsPerSecond;
    const std::uint64_t units = fileTime > epoch ? fileTime - epoch : 0;
    time.tv_sec = static_cast<time_t>(units / kFileTimeUnitsPerSecond);
    time.tv_nsec = static_cast<long>(units % kFileTimeUnitsPerSecond) * 100;
    return time;
}

std::uint64_t helperFileTimeOf(const statx_timestamp& time) noexcept
{
    return fileTimeFromUnix(time.tv_sec, time.tv_nsec);
}

int failNumber(int number)
{
    setLastErrorNumber(number);
    return -1;
}

// Has to be called straight after the failing call, before anything else can change errno.
int failErrno()
{
    setLastErrorFromErrno();
    return -1;
}

// A new file from the pattern in the buffer; the descriptor or -1.
int makeTempFile(const char* prefix, char* buffer, std::size_t capacity, const char* directory)
{
    if (prefix == nullptr || buffer == nullptr)
        return failNumber(kErrorInvalidArgument);
    std::string folder;
    if (directory != nullptr && *directory != '\0')
    {
        folder = directory;
        if (folder.back() != '/')
            folder += '/';
    }
    else
    {
        char temporary[4096];
        // getTempPath has already stored the error.
        if (getTempPath(temporary, sizeof temporary) != 0)
            return -1;
        folder = temporary;
    }
    // The prefix "report" in /tmp gives "/tmp/repXXXXXX", 14 characters, so the buffer needs 15.
    // mkstemp requires the six X at the end and replaces them in place.
    std::string pattern = folder + std::string(prefix).substr(0, 3) + "XXXXXX";
    // Checked before the file is made, so a buffer that is too small leaves no stray file behind.
    if (pattern.size() + 1 > capacity)
        return failNumber(kErrorBufferTooSmall);
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return failErrno();
    std::memcpy(buffer, pattern.c_str(), pattern.size() + 1);
    return fd;
}

}  // namespace

// Doesn't use or move the descriptor's position. The descriptor must be open for reading, as a
// mapping requires it.
std::int64_t fileReadMapped(int fd, void* buffer, std::uint64_t length, std::uint64_t offset)
{
    if (fd < 0 || (buffer == nullptr && length > 0))
        return failNumber(kErrorInvalidArgument);
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return failErrno();
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (offset >= size || length == 0)
        return 0;
    // Cut to the file's end before mapping, because touching pages wholly past the end raises
    // SIGBUS.
    length = std::min(length, size - offset);
    static const std::uint64_t granularity = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // mmap accepts only offsets that are multiples of the page size. With pages of 4096, offset
    // 5000 and length 100 map from 4096 with a span of 904 + 100 = 1004, and the data begins 904
    // bytes into the view.
    const std::uint64_t start = offset - offset % granularity;
    const std::uint64_t span = offset - start + length;
    void* view = ::mmap(nullptr, span, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
    if (view == MAP_FAILED)
        return failErrno();
    std::memcpy(buffer, static_cast<const std::uint8_t*>(view) + (offset - start), length);
    ::munmap(view, span);
    return static_cast<std::int64_t>(length);
}

// Follows symbolic links, so a link reports its target's times and mode, while the hidden bit
// comes from the name as given.
int getFileTimes(const char* path, void* record, std::uint32_t* sizeInOut)
{
    if (path == nullptr || *path == '\0')
        return failNumber(kErrorFileNotFound);
    struct statx info
    {
    };
    if (::statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0)
        return failErrno();
    // The mask tells whether the file system supplied a birth time; without that bit the field
    // holds no usable value.
    const std::uint64_t creation =
        helperFileTimeOf((info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_ctime);
    const std::uint64_t lastWrite = helperFileTimeOf(info.stx_mtime);
    const std::uint64_t lastAccess = helperFileTimeOf(info.stx_atime);
    std::uint32_t bits = S_ISDIR(info.stx_mode) ? kAttrDirectory : kAttrRegular;
    if ((info.stx_mode & 0222) == 0)
        bits |= kAttrReadOnly;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    if (name[0] == '.' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
        bits |= kAttrHidden;
    // attributesToSystem drops the regular bit, which has no counterpart in its table.
    return writeFileTimesRecord(record, sizeInOut, &creation, &lastWrite, &lastAccess, attributesToSystem(bits));
}

// The record is checked in full before the file is touched. The times are set before the
// permissions, so a failure in a later step leaves the new times in place.
int setFileTimes(const char* path, const void* record, std::uint32_t size)
{
    if (path == nullptr || *path == '\0')
        return failNumber(kErrorFileNotFound);
    std::uint64_t lastWrite = 0;
    std::uint64_t lastAccess = 0;
    std::uint32_t attributes = 0;
    if (readFileTimesRecord(record, size, nullptr, &lastWrite, &lastAccess, &attributes) != 0)
        return failNumber(kErrorInvalidArgument);
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {helperTimespecOf(lastAccess), helperTimespecOf(lastWrite)};
    if (::utimensat(AT_FDCWD, path, times, 0) != 0)
        return failErrno();
    struct stat info
    {
    };
    if (::stat(path, &info) != 0)
        return failErrno();
    // Read-only is the one attribute Linux files carry: the owner's write permission.
    const bool readOnly = (attributesFromSystem(attributes) & kAttrReadOnly) != 0;
    // Read-only removes all write bits: 0644 becomes 0444. Otherwise the owner's write bit is
    // added only when there is none: 0444 becomes 0644, while 0464 stays as it is.
    const mode_t mode = readOnly ? (info.st_mode & ~0222) : (info.st_mode | ((info.st_mode & 0222) == 0 ? 0200 : 0));
    if ((mode & 07777) != (info.st_mode & 07777) && ::chmod(path, mode & 07777) != 0)
        return failErrno();
    return 0;
}

// An empty TMPDIR counts as unset. Nothing is written unless the whole path and its terminator
// fit: "/tmp/" needs 6 bytes.
int getTempPath(char* buffer, std::size_t capacity)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    if (path.back() != '/')
        path += '/';
    if (buffer == nullptr || path.size() + 1 > capacity)
        return failNumber(kErrorBufferTooSmall);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}

// The file stays behind after the close and so keeps the name reserved; the caller has to delete
// it.
int makeTempFileName(const char* prefix, char* buffer, std::size_t capacity, const char* directory)
{
    const int fd = makeTempFile(prefix, buffer, capacity, directory);
    if (fd < 0)
        return -1;
    ::close(fd);
    return 0;
}

int createTempFile(const char* prefix, char* buffer, std::size_t capacity, const char* directory)
{
    return makeTempFile(prefix, buffer, capacity, directory);
}

// Stores no last error itself, unlike most helpers here. Moving by 0 from origin 1 just reads the
// position.
std::int64_t descriptorSeek(int fd, std::int64_t offset, int origin) noexcept
{
    if (fd < 0 || origin < 0 || origin > 2)
        return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t position = ::lseek(fd, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t descriptorSize(int fd) noexcept
{
    struct stat status
    {
    };
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

}  // namespace corelib
