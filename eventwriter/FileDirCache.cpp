#include "eventwriter/FileDirCache.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/IPeriodicScheduler.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/DurationText.h"
#include "db/SQLException.h"
#include "db/access/IFileDirCacheData.h"

namespace eventwriter
{

namespace
{

// Builds one generation of names and ids: the vector is reserved to its final size before any view of
// it is taken, so the views stay valid for the life of the generation.
template <typename Row, typename Map>
void fileDirCacheBuild(const std::vector<Row>& rows, std::vector<std::u16string>& names, Map& ids)
{
    names.reserve(rows.size());
    ids.max_load_factor(1.0f);
    ids.reserve(rows.size());
    for (const auto& row : rows)
    {
        names.push_back(row.name);
        // A name that comes twice keeps its first stored text as the key and the id of its last row.
        ids[std::u16string_view(names.back())] = row.id;
    }
}

}  // namespace

std::size_t FileDirCache::NameHash::operator()(std::u16string_view name) const noexcept
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char16_t unit : name)
    {
        hash = (hash ^ static_cast<std::uint8_t>(unit & 0xFF)) * 1099511628211ULL;
        hash = (hash ^ static_cast<std::uint8_t>(unit >> 8)) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

FileDirCache::FileDirCache(IReporting& reporting, const utils::ConfigurationManager& configuration,
                           utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time,
                           da::DataAreaSupplier<da::IFileDirCacheData> popularNames)
    : m_reporting(reporting),
      m_scheduler(scheduler),
      m_popularNames(std::move(popularNames)),
      m_cacheSize(configuration.getIntAtPath("Server.FileDirCacheSize", kDefaultSize))
{
    const std::size_t reserved = m_cacheSize > 0 ? static_cast<std::size_t>(m_cacheSize) : 0;
    m_fileNames.reserve(reserved);
    m_directoryNames.reserve(reserved);
    m_fileIds.max_load_factor(1.0f);
    m_directoryIds.max_load_factor(1.0f);
    m_fileIds.reserve(reserved);
    m_directoryIds.reserve(reserved);

    const utils::Ticks interval = utils::durationOrDefault(
        configuration.findStringAtPath("Server.FileDirCacheUpdateInterval"), kDefaultUpdateInterval);
    m_scheduler.addTask(std::make_unique<utils::PeriodicTask>([this] { update(); }, m_reporting, kTaskName,
                                                              utils::PeriodicTask::Function{}, interval, time));
}

FileDirCache::~FileDirCache()
{
    try
    {
        m_scheduler.removeTask(kTaskName);
    }
    catch (const std::exception& e)
    {
        m_reporting.error("FileDirCache: could not remove its update task: {}", e.what());
    }
}

std::optional<std::int64_t> FileDirCache::findFileId(std::u16string_view name) const
{
    std::shared_lock lock(m_mutex);
    const auto found = m_fileIds.find(name);
    if (found == m_fileIds.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> FileDirCache::findDirectoryId(std::u16string_view name) const
{
    std::shared_lock lock(m_mutex);
    const auto found = m_directoryIds.find(name);
    if (found == m_directoryIds.end())
        return std::nullopt;
    return found->second;
}

void FileDirCache::update()
{
    da::PopularFilesAndDirectories popular;
    try
    {
        const std::uint64_t limit = m_cacheSize > 0 ? static_cast<std::uint64_t>(m_cacheSize) : 0;
        popular = m_popularNames()->getMostPopularFilesAndDirectories(limit);
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.error("{}", e.describe(true));
        return;
    }
    catch (const std::exception& e)
    {
        // Nothing leaves a periodic task; the cache keeps what it had.
        m_reporting.error("FileDirCache: update failed: {}", e.what());
        return;
    }

    std::vector<std::u16string> fileNames;
    std::vector<std::u16string> directoryNames;
    IdMap fileIds;
    IdMap directoryIds;
    fileDirCacheBuild(popular.files, fileNames, fileIds);
    fileDirCacheBuild(popular.directories, directoryNames, directoryIds);
    {
        std::unique_lock lock(m_mutex);
        m_fileNames.swap(fileNames);
        m_directoryNames.swap(directoryNames);
        m_fileIds.swap(fileIds);
        m_directoryIds.swap(directoryIds);
    }
    // The previous generation goes here, after the lock is released.
}

}  // namespace eventwriter
