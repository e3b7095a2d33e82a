#include "web/settings/StagedFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/utils/TemporaryFiles.h"

namespace web
{

namespace
{

// Writes the whole of the bytes and brings them to the disk, so that a rename never publishes a part.
bool writeAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

}  // namespace

StagedFiles::~StagedFiles()
{
    for (const File& file : m_files)
        if (!file.applied)
            utils::removeIfExists(file.staged);
}

std::filesystem::path StagedFiles::privateNameBeside(const std::filesystem::path& target, std::string_view purpose)
{
    thread_local std::mt19937_64 random{std::random_device{}()};
    return target.parent_path() /
           ("." + target.filename().string() + "." + std::string(purpose) + "." + std::to_string(random()));
}

bool StagedFiles::stage(const std::filesystem::path& target, std::string_view bytes,
                        std::optional<std::filesystem::path> replaced)
{
    // mkstemp makes the file with mode 0600 under a name nobody else holds.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".new.XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
    {
        utils::removeIfExists(pattern);
        return false;
    }
    m_files.push_back(File{target, pattern, std::move(replaced), std::nullopt, false});
    return true;
}

bool StagedFiles::apply()
{
    for (File& file : m_files)
    {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(file.target, error)))
        {
            // A second name for the earlier content: the rename below replaces the target in one step, and
            // this name can bring it back.
            std::filesystem::path previous = privateNameBeside(file.target, "old");
            std::filesystem::create_hard_link(file.target, previous, error);
            if (error)
            {
                rollback();
                return false;
            }
            file.previous = std::move(previous);
        }
        std::filesystem::rename(file.staged, file.target, error);
        if (error)
        {
            if (file.previous)
                utils::removeIfExists(*file.previous);
            file.previous.reset();
            rollback();
            return false;
        }
        file.applied = true;
    }
    return true;
}

void StagedFiles::rollback() noexcept
{
    for (auto file = m_files.rbegin(); file != m_files.rend(); ++file)
    {
        if (!file->applied)
            continue;
        std::error_code error;
        if (file->previous)
            std::filesystem::rename(*file->previous, file->target, error);
        else
            std::filesystem::remove(file->target, error);
        file->previous.reset();
        file->applied = false;
        // Nothing is left to remove on destruction: the staged name was consumed by the rename.
        file->staged.clear();
    }
}

std::vector<std::filesystem::path> StagedFiles::finish()
{
    std::vector<std::filesystem::path> kept;
    for (File& file : m_files)
    {
        if (!file.applied)
            continue;
        if (file.previous)
            utils::removeIfExists(*file.previous);
        file.previous.reset();
        if (file.replaced && *file.replaced != file.target)
        {
            std::error_code error;
            std::filesystem::remove(*file.replaced, error);
            if (error)
                kept.push_back(*file.replaced);
        }
    }
    return kept;
}

}  // namespace web
