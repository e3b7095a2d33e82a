/*
 * Creates a randomly named folder for one download below a shared parent, and deletes it with its
 * contents on destruction unless it is to be kept. Both levels go through one helper, which
 * accepts an existing folder for the parent only.
 */
#include "web/util/PrivateWorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/utils/UuidText.h"

namespace web
{

namespace
{

void makePrivateFolder(const std::filesystem::path& folder, bool mustBeNew)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return;
    // Saved at once, because lstat() may overwrite errno and the exception must report why mkdir()
    // failed.
    const int error = errno;
    struct stat info
    {
    };
    // lstat() does not follow a symbolic link, so a link is refused even when it leads to a
    // folder. Mode 0755 passes; 0775 does not.
    if (error == EEXIST && !mustBeNew && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return;
    throw std::system_error(error, std::generic_category(), "Failed creating report folder");
}

boost::uuids::uuid randomUuid()
{
    // One generator per thread, so no locking is needed.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

}  // namespace

PrivateWorkFolder::PrivateWorkFolder(const std::filesystem::path& root)
{
    std::filesystem::create_directories(root);
    const std::filesystem::path shared = root / "VQ";
    makePrivateFolder(shared, false);
    const std::filesystem::path path = shared / utils::toUuidString(randomUuid());
    makePrivateFolder(path, true);
    m_path = path;
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (!m_keep)
        remove(m_path);
}

void PrivateWorkFolder::remove(const std::filesystem::path& folder) noexcept
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace web
