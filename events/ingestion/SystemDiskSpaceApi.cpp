/*
 * Answers questions about volumes through stat and statvfs. rootOf finds an existing starting
 * directory and climbs to its mount point by comparing device numbers; space turns the block
 * counts of such a root into bytes.
 */
#include "events/ingestion/SystemDiskSpaceApi.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <system_error>

namespace events
{

namespace fs = std::filesystem;

fs::path SystemDiskSpaceApi::rootOf(const fs::path& directory) const
{
    std::error_code ignored;
    fs::path current = fs::absolute(directory, ignored).lexically_normal();
    // A trailing slash leaves an empty filename, so /data/ becomes /data here; otherwise the first
    // parent_path would only strip the slash.
    if (current.has_filename() == false && current.has_parent_path() && current != current.root_path())
        current = current.parent_path();
    struct stat status
    {
    };
    // Directories that do not exist yet are skipped: with only /data present, /data/a/b resolves
    // to /data. A failure at the root itself is thrown.
    while (::stat(current.c_str(), &status) != 0)
    {
        if (current == current.root_path() || !current.has_parent_path())
            throw fs::filesystem_error("rootOf", directory, std::error_code(errno, std::generic_category()));
        current = current.parent_path();
    }
    // Climb while the parent lies on the same device: the last directory before the device changes is
    // the mount point.
    while (current != current.root_path())
    {
        const fs::path parent = current.parent_path();
        struct stat parentStatus
        {
        };
        // A parent that cannot be examined ends the climb too, leaving the current directory as
        // the answer.
        if (::stat(parent.c_str(), &parentStatus) != 0 || parentStatus.st_dev != status.st_dev)
            break;
        current = parent;
    }
    return current;
}

SystemDiskSpaceApi::Space SystemDiskSpaceApi::space(const fs::path& root) const
{
    struct statvfs info
    {
    };
    if (::statvfs(root.c_str(), &info) != 0)
        throw fs::filesystem_error("space", root, std::error_code(errno, std::generic_category()));
    // Block counts are in f_frsize units, with f_bsize used when that is zero: 1000 blocks of 4096
    // give 4096000 bytes.
    const std::uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    return {static_cast<std::uint64_t>(info.f_blocks) * unit, static_cast<std::uint64_t>(info.f_bfree) * unit};
}

}  // namespace events
