#include "eventwriter/FileDirCache.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// One content of the cache, never changed once made: the names, and the ids keyed by views into them.
class FileDirCache::Generation : public IFileDirCache::Names
{
public:
    // 64-bit FNV-1a over the bytes of the UTF-16 units.
    struct NameHash
    {
        std::size_t operator()(std::u16string_view name) const noexcept
        {
            std::uint64_t hash = 14695981039346656037ULL;
            for (const char16_t unit : name)
            {
                hash = (hash ^ static_cast<std::uint8_t>(unit & 0xFF)) * 1099511628211ULL;
                hash = (hash ^ static_cast<std::uint8_t>(unit >> 8)) * 1099511628211ULL;
            }
            return static_cast<std::size_t>(hash);
        }
    };
    using IdMap = std::unordered_map<std::u16string_view, std::int64_t, NameHash>;

    Generation() = default;
    explicit Generation(const da::PopularFilesAndDirectories& popular)
    {
        fileDirCacheBuild(popular.files, m_fileNames, m_fileIds);
        fileDirCacheBuild(popular.directories, m_directoryNames, m_directoryIds);
    }

    std::optional<std::int64_t> findFileId(std::u16string_view name) const override { return find(m_fileIds, name); }
    std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override
    {
        return find(m_directoryIds, name);
    }

private:
    static std::optional<std::int64_t> find(const IdMap& ids, std::u16string_view name)
    {
        if (ids.empty())
            return std::nullopt;
        const auto found = ids.find(name);
        if (found == ids.end())
            return std::nullopt;
        return found->second;
    }

    std::vector<std::u16string> m_fileNames;
    std::vector<std::u16string> m_directoryNames;
    IdMap m_fileIds;
    IdMap m_directoryIds;
};

FileDirCache::FileDirCache(IReporting& reporting, const utils::ConfigurationManager& configuration,
                           utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time,
                           da::DataAreaSupplier<da::IFileDirCacheData> popularNames)
    : m_reporting(reporting),
      m_scheduler(scheduler),
      m_popularNames(std::move(popularNames)),
      m_cacheSize(configuration.getIntAtPath("Server.FileDirCacheSize", kDefaultSize))
{
    m_current = std::make_shared<const Generation>();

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
    return current()->findFileId(name);
}

std::optional<std::int64_t> FileDirCache::findDirectoryId(std::u16string_view name) const
{
    return current()->findDirectoryId(name);
}

std::shared_ptr<const IFileDirCache::Names> FileDirCache::names() const
{
    return current();
}

std::shared_ptr<const FileDirCache::Generation> FileDirCache::current() const
{
    std::lock_guard lock(m_mutex);
    return m_current;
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

    auto next = std::make_shared<const Generation>(popular);
    {
        std::lock_guard lock(m_mutex);
        m_current.swap(next);
    }
    // The previous generation goes with its last reader, after the lock is released.
}

}  // namespace eventwriter
