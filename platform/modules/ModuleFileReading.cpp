#include "platform/modules/ModuleFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace korvan_modules_framework
{

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& file, std::uint64_t maxSize)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info
    {
    };
    std::optional<std::vector<std::uint8_t>> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) <= maxSize)
    {
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        bool failed = false;
        for (;;)
        {
            const ssize_t count = ::read(fd, buffer, sizeof(buffer));
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
            {
                failed = true;
                break;
            }
            if (count == 0)
                break;
            if (bytes.size() + static_cast<std::size_t>(count) > maxSize)
            {
                failed = true;
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + count);
        }
        if (!failed)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::filesystem::path openedFilePath(int descriptor)
{
    return std::filesystem::path("/proc/self/fd") / std::to_string(descriptor);
}

}  // namespace korvan_modules_framework
