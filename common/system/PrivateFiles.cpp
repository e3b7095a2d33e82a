#include "common/system/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace utils
{

namespace
{

constexpr mode_t kOwnerOnlyDirectory = 0700;
constexpr mode_t kOwnerOnlyFile = 0600;
// What the group and everybody else may do.
constexpr mode_t kOthersBits = 0077;

}  // namespace

bool createPrivateDirectory(const std::filesystem::path& directory, std::error_code& error)
{
    error.clear();
    if (directory.has_parent_path())
    {
        std::filesystem::create_directories(directory.parent_path(), error);
        if (error)
            return false;
    }
    // Made with its final mode, so it is never open to others, not even for a moment.
    if (::mkdir(directory.c_str(), kOwnerOnlyDirectory) == 0)
        return true;
    if (errno != EEXIST)
    {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    struct stat status
    {
    };
    if (::stat(directory.c_str(), &status) != 0)
    {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!S_ISDIR(status.st_mode))
    {
        error = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    if ((status.st_mode & kOthersBits) != 0 && ::chmod(directory.c_str(), status.st_mode & 0700) != 0)
    {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    return true;
}

std::FILE* openPrivateFileForAppend(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kOwnerOnlyFile);
    if (fd < 0)
        return nullptr;
    // A file of another owner cannot be tightened; it is still written to, as before: losing the log would
    // hide more than the file's mode shows.
    struct stat status
    {
    };
    if (::fstat(fd, &status) == 0 && (status.st_mode & kOthersBits) != 0)
        ::fchmod(fd, status.st_mode & 0700);
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr)
    {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

}  // namespace utils
