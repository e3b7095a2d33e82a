#include "events/ingestion/EventsBundleDataDiskStorage.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <ios>
#include <stdexcept>
#include <system_error>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"

namespace events
{

namespace fs = std::filesystem;

namespace
{

constexpr const char* kClassName = "EventsBundleDataDiskStorage";

[[noreturn]] void throwFilesystemError(const fs::path& path, int error)
{
    throw fs::filesystem_error(kClassName, path, std::error_code(error, std::generic_category()));
}

// Entry names come partly from agents (the computer's name), so a name must stay a plain relative path
// below its tag directory whatever it holds.
fs::path entryPath(const std::u16string& name)
{
    const std::string text = utils::toUtf8(name);
    if (text.empty() || text.find('\0') != std::string::npos)
        throw std::invalid_argument("EventsBundleDataDiskStorage: Invalid name");
    fs::path path(text);
    if (path.is_absolute() || path.has_root_path())
        throw std::invalid_argument("EventsBundleDataDiskStorage: Invalid name");
    for (const auto& part : path)
    {
        if (part.empty() || part == "." || part == "..")
            throw std::invalid_argument("EventsBundleDataDiskStorage: Invalid name");
    }
    return path;
}

// missingIsFine: a directory that an entry has just left may be removed by the clean-up at any moment,
// and then there is nothing left to flush.
void syncDirectory(const fs::path& directory, bool missingIsFine = false)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && missingIsFine && errno == ENOENT)
        return;
    if (fd < 0)
        throwFilesystemError(directory, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0)
        throwFilesystemError(directory, error);
}

// Last write time in whole seconds since 1970, as 100-ns ticks.
std::int64_t lastWriteTicks(const fs::path& path)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
        throwFilesystemError(path, errno);
    return static_cast<std::int64_t>(status.st_mtime) * utils::kTicksPerSecond;
}

bool isTemporaryFile(const fs::path& path)
{
    const std::string fileName = path.filename().string();
    return fileName.size() > EventsBundleDataDiskStorage::kTemporarySuffix.size() && fileName.front() == '.' &&
           fileName.ends_with(EventsBundleDataDiskStorage::kTemporarySuffix);
}

}  // namespace

EventsBundleDataDiskStorage::EventsBundleDataDiskStorage(const fs::path& baseDirectory, const TagDeclarations& tags,
                                                         IReporting& reporting, bool removeWholeDirectories,
                                                         utils::ITimeSource& time)
    : m_baseDirectory(baseDirectory),
      m_reporting(reporting),
      m_removeWholeDirectories(removeWholeDirectories),
      m_time(time)
{
    m_tags.reserve(8);
    m_tags.max_load_factor(1.0f);
    std::error_code error;
    fs::create_directories(m_baseDirectory, error);
    if (error)
        throw fs::filesystem_error(kClassName, m_baseDirectory, error);
    for (const auto& [tag, track] : tags)
    {
        auto entry = std::make_unique<TagDirectory>();
        entry->directory = m_baseDirectory / tag;
        entry->tag = tag;
        if (track)
            entry->vacated = std::make_unique<VacatedDirectories>();
        fs::create_directories(entry->directory, error);
        if (error)
            throw fs::filesystem_error(kClassName, entry->directory, error);
        m_tags[tag] = std::move(entry);
    }
}

EventsBundleDataDiskStorage::~EventsBundleDataDiskStorage() = default;

EventsBundleDataDiskStorage::TagDirectory& EventsBundleDataDiskStorage::find(std::string_view tag) const
{
    const auto found = m_tags.find(std::string(tag));
    if (found == m_tags.end())
        throw std::invalid_argument("EventsBundleDataDiskStorage: Invalid tag");
    return *found->second;
}

fs::path EventsBundleDataDiskStorage::tagDirectory(std::string_view tag) const
{
    return find(tag).directory;
}

std::vector<std::u16string> EventsBundleDataDiskStorage::vacatedDirectories(std::string_view tag) const
{
    std::vector<std::u16string> result;
    const TagDirectory& entry = find(tag);
    if (!entry.vacated)
        return result;
    std::lock_guard lock(entry.vacated->mutex);
    for (const auto& path : entry.vacated->paths)
        result.push_back(utils::toWide(path));
    return result;
}

void EventsBundleDataDiskStorage::recordVacated(TagDirectory& tag, const fs::path& relativeName)
{
    if (!tag.vacated)
        return;
    const fs::path parent = relativeName.parent_path();
    if (parent.empty())
        return;  // the tag directory itself is never removed
    std::lock_guard lock(tag.vacated->mutex);
    tag.vacated->paths.insert(parent.lexically_normal().generic_string());
}

void EventsBundleDataDiskStorage::createParents(const fs::path& top, const fs::path& path)
{
    // Find the first missing level, create the rest, then flush each directory that gained an entry so
    // that the new levels survive a crash together with the file that will be renamed into them.
    fs::path existing = path.parent_path();
    while (existing != top && !existing.empty() && !fs::exists(existing))
        existing = existing.parent_path();
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        throw fs::filesystem_error(kClassName, path.parent_path(), error);
    if (existing == path.parent_path())
        return;
    for (fs::path level = path.parent_path(); level != existing; level = level.parent_path())
        syncDirectory(level.parent_path());
}

std::uint64_t EventsBundleDataDiskStorage::usedSpace(std::string_view tag)
{
    // Leftovers of interrupted saves are no accepted bundles; list() removes them at start-up.
    std::uint64_t total = 0;
    for (fs::recursive_directory_iterator it(find(tag).directory), end; it != end; ++it)
    {
        if (!fs::is_regular_file(it->symlink_status()) || isTemporaryFile(it->path()))
            continue;
        std::error_code error;
        const std::uint64_t size = fs::file_size(it->path(), error);
        total += error ? 0 : size;
    }
    return total;
}

void EventsBundleDataDiskStorage::save(const std::string& data, std::string_view tag, const std::u16string& name)
{
    TagDirectory& entry = find(tag);
    const fs::path path = entry.directory / entryPath(name);
    std::shared_lock lock(entry.lock);
    createParents(entry.directory, path);

    std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    pattern += kTemporarySuffix;
    // mkstemps creates the file exclusively with mode 0600.
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(kTemporarySuffix.size()));
    if (fd < 0)
        throw std::ios_base::failure(std::string(kClassName) + ": cannot create " + pattern,
                                     std::error_code(errno, std::generic_category()));
    const auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        throw std::ios_base::failure(std::string(kClassName) + ": cannot " + what + " " + path.string(),
                                     std::error_code(error, std::generic_category()));
    };
    std::size_t written = 0;
    while (written < data.size())
    {
        const ssize_t result = ::write(fd, data.data() + written, data.size() - written);
        if (result < 0)
        {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        written += static_cast<std::size_t>(result);
    }
    if (::fsync(fd) != 0)
        fail("flush");
    if (::close(fd) != 0)
    {
        const int error = errno;
        ::unlink(pattern.c_str());
        throw std::ios_base::failure(std::string(kClassName) + ": cannot close " + path.string(),
                                     std::error_code(error, std::generic_category()));
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0)
    {
        const int error = errno;
        ::unlink(pattern.c_str());
        throwFilesystemError(path, error);
    }
    syncDirectory(path.parent_path());
}

void EventsBundleDataDiskStorage::remove(std::string_view tag, const std::u16string& name)
{
    TagDirectory& entry = find(tag);
    const fs::path relative = entryPath(name);
    const fs::path path = entry.directory / relative;
    if (fs::remove(path))
        syncDirectory(path.parent_path(), true);  // a processed bundle must not come back after a crash
    recordVacated(entry, relative);
}

void EventsBundleDataDiskStorage::rename(const std::u16string& name, std::string_view fromTag, std::string_view toTag)
{
    TagDirectory& source = find(fromTag);
    TagDirectory& destination = find(toTag);
    const fs::path relative = entryPath(name);
    const fs::path from = source.directory / relative;
    const fs::path to = destination.directory / relative;
    {
        std::shared_lock lock(destination.lock);
        createParents(destination.directory, to);
        fs::rename(from, to);
        // The entry must be found under exactly one tag after a crash.
        syncDirectory(to.parent_path());
        syncDirectory(from.parent_path(), true);
    }
    recordVacated(source, relative);
}

std::string EventsBundleDataDiskStorage::load(std::string_view tag, const std::u16string& name)
{
    const fs::path path = find(tag).directory / entryPath(name);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::ios_base::failure(std::string(kClassName) + ": cannot open " + path.string());
    file.exceptions(std::ios::badbit | std::ios::failbit);
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(file.tellg());
    file.seekg(0, std::ios::beg);
    std::string result(size, '\0');
    if (size > 0)
        file.read(result.data(), static_cast<std::streamsize>(size));
    return result;
}

std::vector<BundleListEntry> EventsBundleDataDiskStorage::list(std::string_view tag)
{
    TagDirectory& entry = find(tag);
    std::vector<BundleListEntry> result;
    result.reserve(1024);
    std::vector<fs::path> directories;
    std::vector<fs::path> leftovers;
    // Saves, moves and clean-ups run while the tag is listed: an entry or a folder that is gone by the time it is
    // looked at has left this tag and is not listed. Any other error still ends the listing.
    const auto vanished = [](const std::error_code& error) {
        return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
    };
    std::vector<fs::path> pending{entry.directory};
    while (!pending.empty())
    {
        const fs::path directory = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(directory, error);
        if (error)
        {
            if (directory != entry.directory && vanished(error))
                continue;
            throw fs::filesystem_error("EventsBundleDataDiskStorage", directory, error);
        }
        for (const fs::directory_iterator end; it != end; it.increment(error))
        {
            if (error)
                throw fs::filesystem_error("EventsBundleDataDiskStorage", directory, error);
            const fs::path path = it->path();
            struct stat status
            {
            };
            if (::lstat(path.c_str(), &status) != 0)
            {
                const std::error_code statError(errno, std::generic_category());
                if (vanished(statError))
                    continue;
                throw fs::filesystem_error("EventsBundleDataDiskStorage", path, statError);
            }
            if (S_ISREG(status.st_mode))
            {
                if (isTemporaryFile(path))
                {
                    leftovers.push_back(path);
                    continue;
                }
                result.push_back({utils::toWide(path.lexically_relative(entry.directory).generic_string()),
                                  static_cast<std::uint64_t>(status.st_size),
                                  static_cast<std::int64_t>(status.st_mtime) * utils::kTicksPerSecond});
            }
            else if (S_ISDIR(status.st_mode))
            {
                directories.push_back(path);
                pending.push_back(path);
            }
        }
        if (error)
            throw fs::filesystem_error("EventsBundleDataDiskStorage", directory, error);
    }
    // A temporary file is a save that never completed, so its bundle was never accepted. Saves hold the
    // lock shared until their file has its real name, so under the exclusive lock a temporary file that
    // still exists belongs to no save in progress.
    for (const auto& path : leftovers)
    {
        std::unique_lock lock(entry.lock);
        std::error_code error;
        if (!fs::remove(path, error) && error)
            m_reporting.logErrorCode(error, "Cannot remove file {}", path.string());
    }
    for (auto it = directories.rbegin(); it != directories.rend(); ++it)
    {
        std::unique_lock lock(entry.lock);
        std::error_code error;
        if (!fs::is_empty(*it, error) || error)
            continue;
        fs::remove(*it, error);
        if (error)
            m_reporting.logErrorCode(error, "Cannot remove empty directory {}", it->string());
    }
    return result;
}

std::uint32_t EventsBundleDataDiskStorage::removeOlderThan(std::int64_t maxAge, std::string_view tag)
{
    TagDirectory& entry = find(tag);
    std::error_code existsError;
    if (!fs::exists(entry.directory, existsError))
        return 0;
    const auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(m_time.now().time_since_epoch()).count();
    const std::int64_t cutoff = static_cast<std::int64_t>(nowSeconds) * utils::kTicksPerSecond - maxAge;

    std::uint32_t count = 0;
    fs::recursive_directory_iterator it(entry.directory), end;
    while (it != end)
    {
        if (!fs::is_regular_file(it->symlink_status()))
        {
            ++it;
            continue;
        }
        const fs::path file = it->path();
        const fs::path directory = file.parent_path();
        // A file straight in the tag directory is removed alone: the tag directory itself stays.
        if (m_removeWholeDirectories && directory != entry.directory)
        {
            // Leave the directory first so that its remaining files are not visited, and the walk
            // holds no handle on what is removed.
            it.pop();
            std::unique_lock lock(entry.lock);
            if (lastWriteTicks(directory) < cutoff)
            {
                std::error_code error;
                fs::remove_all(directory, error);
                if (error)
                    m_reporting.error("Cannot remove directory {}", directory.string());
                else
                    ++count;
            }
            continue;
        }
        const std::int64_t modified = lastWriteTicks(file);
        ++it;
        if (modified < cutoff)
        {
            std::error_code error;
            fs::remove(file, error);
            if (error)
                m_reporting.error("Cannot remove file {}", file.string());
            else
                ++count;
        }
    }
    return count;
}

void EventsBundleDataDiskStorage::removeEmptyDirectories(std::string_view tag)
{
    TagDirectory& entry = find(tag);
    if (!entry.vacated)
        return;
    std::unordered_set<std::string> taken;
    {
        std::lock_guard lock(entry.vacated->mutex);
        taken.swap(entry.vacated->paths);
    }
    for (const auto& relative : taken)
    {
        std::error_code failure;
        fs::path directory = entry.directory / relative;
        {
            std::unique_lock lock(entry.lock);
            while (directory != entry.directory && directory.has_relative_path() &&
                   directory.native().size() > entry.directory.native().size())
            {
                if (::rmdir(directory.c_str()) != 0 && errno != ENOENT)
                {
                    if (errno != ENOTEMPTY && errno != EEXIST)
                        failure = std::error_code(errno, std::generic_category());
                    break;
                }
                directory = directory.parent_path();
            }
        }
        if (failure)
            m_reporting.logErrorCode(failure, "Cannot remove empty directory {} during cleanup", directory.string());
    }
}

}  // namespace events
