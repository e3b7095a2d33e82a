#pragma once

#include <cstdint>
#include <filesystem>

namespace events
{

// The operating system's answers about volumes, for the bundle storage manager.
class SystemDiskSpaceApi
{
public:
    struct Space
    {
        std::uint64_t capacity = 0;
        std::uint64_t free = 0;  // all free bytes, not only those an unprivileged user may take
    };

    // The mount point of the volume that holds the directory (or its nearest existing ancestor); two
    // directories share a volume when their roots are equal.
    std::filesystem::path rootOf(const std::filesystem::path& directory) const;
    // filesystem_error when the volume cannot be queried.
    Space space(const std::filesystem::path& root) const;
};

}  // namespace events
