#include "common/utils/TemporaryFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include "common/system/PrivateFiles.h"

namespace utils
{

std::filesystem::path createTemporaryFile(std::filesystem::path path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    std::size_t done = 0;
    while (written && done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            written = false;
        else
            done += static_cast<std::size_t>(n);
    }
    if (fd >= 0 && ::close(fd) != 0)
        written = false;
    if (!written)
        throw std::runtime_error(fmt::format("Failed creating temporary file: {}", path.string()));
    return path;
}

void removeIfExists(std::filesystem::path path) noexcept
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || !std::filesystem::exists(status))
        return;
    std::filesystem::remove(path, error);
}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent, std::string_view prefix)
{
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error) && !createPrivateDirectory(parent, error))
        throw std::runtime_error(fmt::format("Cannot make the folder {}: {}", parent.string(), error.message()));
    // mkdtemp makes the folder with mode 0700 and a name nobody else holds.
    std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(fmt::format("Cannot make a temporary folder in {}: {}", parent.string(),
                                             std::generic_category().message(errno)));
    m_path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace utils
