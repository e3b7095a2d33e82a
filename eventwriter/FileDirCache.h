#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "eventwriter/IFileDirCache.h"

namespace utils
{
class ConfigurationManager;
}
namespace utils
{
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
class IReporting;

namespace da
{
class IFileDirCacheData;
}  // namespace da

namespace eventwriter
{

// The ids of the most used file names and directory names of event rows, one cache per upload handler.
// The periodic task "FileDirCacheUpdater" reads a new content from the database and swaps it in, so
// readers wait for no query; a reader keeps the content it took for as long as it holds it.
class FileDirCache : public eventwriter::IFileDirCache
{
public:
    static constexpr const char* kTaskName = "FileDirCacheUpdater";
    static constexpr std::int32_t kDefaultSize = 100;
    static constexpr utils::Ticks kDefaultUpdateInterval{4 * utils::kTicksPerHour};

    // Reads `Server.FileDirCacheSize` and `Server.FileDirCacheUpdateInterval` and adds the update task,
    // due at once. None of the three references is owned; they must outlive the cache. popularNames reads
    // the most used names.
    FileDirCache(IReporting& reporting, const utils::ConfigurationManager& configuration,
                 utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time,
                 da::DataAreaSupplier<da::IFileDirCacheData> popularNames);
    // Removes the update task first, so that no update runs on a cache that is gone.
    ~FileDirCache() override;
    FileDirCache(const FileDirCache&) = delete;
    FileDirCache& operator=(const FileDirCache&) = delete;

    std::optional<std::int64_t> findFileId(std::u16string_view name) const override;
    std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override;
    std::shared_ptr<const Names> names() const override;

    // The task's body: replaces the content with the database's most used names; a database error is
    // logged and the earlier content stays.
    void update();

    std::int32_t cacheSize() const noexcept { return m_cacheSize; }

private:
    class Generation;

    std::shared_ptr<const Generation> current() const;

    IReporting& m_reporting;
    utils::IPeriodicScheduler& m_scheduler;
    da::DataAreaSupplier<da::IFileDirCacheData> m_popularNames;
    const std::int32_t m_cacheSize;
    // Guards the pointer only: a generation is never changed once made, and an update swaps in a new one.
    mutable std::mutex m_mutex;
    std::shared_ptr<const Generation> m_current;
};

}  // namespace eventwriter
