#include "modules/updater/SmbTransport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "common/utils/ITimeSource.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateUrl.h"

namespace updater
{
namespace
{
enum class SourcePathKind
{
    kLocal,
    kShare,
    kMalformed,
};

// The path of a "FILE:" address on this machine, with '/' again for the backslashes the address keeps.
SourcePathKind sourcePathOf(const UpdateUrl& url, std::string& path)
{
    path = url.path + url.fileName;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.size() >= 3 && path[0] == '/' && path[1] == '/' && path[2] != '/')
        return SourcePathKind::kShare;
    if (path.empty() || path[0] != '/' || url.fileName.empty())
        return SourcePathKind::kMalformed;
    for (std::size_t start = 1; start <= path.size();)
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if (part.empty() || part == "." || part == "..")
            return SourcePathKind::kMalformed;
        start = end + 1;
    }
    return SourcePathKind::kLocal;
}

std::string reasonOf(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Closes the descriptor it holds when it goes.
class SourceDescriptor
{
public:
    explicit SourceDescriptor(int fd) : m_fd(fd) {}
    ~SourceDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SourceDescriptor(const SourceDescriptor&) = delete;
    SourceDescriptor& operator=(const SourceDescriptor&) = delete;

    int get() const noexcept { return m_fd; }
    // Closes now: a failure to close is the last chance to hear that a write did not reach the disk.
    int close() noexcept
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

std::uint32_t openFailure(int error)
{
    switch (error)
    {
    case ENOENT:
    case ENOTDIR:
        return download::kNoSuchSource;
    case EACCES:
    case EPERM:
        return download::kForbidden;
    default:
        return download::kSourceUnusable;
    }
}

std::uint32_t writeFailure(int error)
{
    return error == ENOSPC || error == EDQUOT ? download::kDiskFull : download::kWriteFailed;
}
}  // namespace

SmbTransport::SmbTransport(Options options, utils::ITimeSource& time) : m_options(std::move(options)), m_time(time) {}

std::uint32_t SmbTransport::copyFile(std::string_view address, std::string& out, std::uint64_t maxBytes)
{
    std::string fileName;
    const std::uint32_t result =
        read(address, out, fileName, maxBytes == 0 ? m_options.maxBytes : std::min(maxBytes, m_options.maxBytes));
    if (result != 0)
        return result;
    if (m_options.progress)
        m_options.progress(fileName, out.size() - out.size() / 2);
    return 0;
}

std::uint32_t SmbTransport::copyFile(std::string_view address, const std::filesystem::path& outputPath)
{
    // What an earlier attempt left there is no part of this copy.
    std::error_code ignored;
    std::filesystem::remove(outputPath, ignored);
    std::string bytes;
    std::string fileName;
    if (const std::uint32_t result = read(address, bytes, fileName, m_options.maxBytes); result != 0)
        return result;

    std::filesystem::create_directories(outputPath.parent_path(), ignored);
    SourceDescriptor output(::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (output.get() < 0)
    {
        m_lastFailure = outputPath.string() + " cannot be created: " + reasonOf(errno);
        return download::kCannotCreate;
    }
    const auto failWith = [&](int error) {
        m_lastFailure = outputPath.string() + " cannot be written: " + reasonOf(error);
        std::filesystem::remove(outputPath, ignored);
        return writeFailure(error);
    };
    for (std::size_t written = 0; written < bytes.size();)
    {
        const ssize_t count = ::write(output.get(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return failWith(count < 0 ? errno : EIO);
        written += static_cast<std::size_t>(count);
    }
    if (output.close() != 0)
        return failWith(errno);
    if (m_options.progress)
        m_options.progress(fileName, bytes.size() - bytes.size() / 2);
    return 0;
}

std::uint32_t SmbTransport::read(std::string_view address, std::string& bytes, std::string& fileName,
                                 std::uint64_t maxBytes)
{
    bytes.clear();
    m_lastFailure.clear();
    const std::string text(address);
    UpdateUrl url;
    std::string path;
    const SourcePathKind kind = parseUrl(address, url) && url.protocol == protocol::kFile ? sourcePathOf(url, path)
                                                                                          : SourcePathKind::kMalformed;
    if (kind == SourcePathKind::kShare)
    {
        m_lastFailure = text + " is a share address, which this server does not connect: mount the share and give "
                               "the mounted folder as the update source, as FILE: followed by its path";
        return download::kBadAddress;
    }
    if (kind == SourcePathKind::kMalformed)
    {
        m_lastFailure = text + " is refused: a folder on this machine is given as FILE: followed by an absolute "
                               "path without empty, \".\" or \"..\" parts, and the names a version file gives "
                               "stay inside the folder it came from";
        return download::kBadAddress;
    }
    fileName = url.fileName;

    // Without O_NONBLOCK a FIFO put in the folder would hold the run at the open.
    const std::chrono::milliseconds step = std::max(std::chrono::milliseconds(200), m_options.wait / 5);
    std::chrono::milliseconds remaining = m_options.wait;
    int fd = -1;
    int error = 0;
    for (;;)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        error = errno;
        if (fd >= 0 || error != ENOENT || remaining <= std::chrono::milliseconds(0))
            break;
        const std::chrono::milliseconds duration = std::min(step, remaining);
        pause(duration);
        remaining -= duration;
    }
    if (fd < 0)
    {
        m_lastFailure = path + " cannot be read: " + reasonOf(error);
        return openFailure(error);
    }
    SourceDescriptor source(fd);
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
    {
        m_lastFailure = path + " cannot be read: " + reasonOf(errno);
        return download::kSourceUnusable;
    }
    if (!S_ISREG(status.st_mode))
    {
        m_lastFailure = path + " cannot be read: it is no regular file";
        return download::kSourceUnusable;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxBytes)
    {
        m_lastFailure = path + " is larger than a download may be";
        return download::kTooLarge;
    }
    try
    {
        bytes.resize(static_cast<std::size_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        m_lastFailure = path + " is larger than this server can hold";
        return download::kTooLarge;
    }
    for (std::size_t done = 0; done < bytes.size();)
    {
        const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            // A file that shrinks while it is read is as good as a transfer broken off.
            m_lastFailure = path + " cannot be read: " + (count < 0 ? reasonOf(errno) : "it ended early");
            bytes.clear();
            return download::kInterrupted;
        }
        done += static_cast<std::size_t>(count);
    }
    if (m_options.progress)
        m_options.progress(fileName, bytes.size() / 2);
    return 0;
}

void SmbTransport::pause(std::chrono::milliseconds duration) const
{
    std::unique_lock lock(m_pauseMutex);
    m_time.wait(lock, m_pauseWoken, duration);
}

}  // namespace updater
