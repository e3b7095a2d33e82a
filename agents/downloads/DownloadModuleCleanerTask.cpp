#include "agents/downloads/DownloadModuleCleanerTask.h"

#include <system_error>
#include <vector>

#include "agents/downloads/DownloadsDirectory.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"

namespace agents
{

namespace
{

constexpr utils::Ticks kInterval{36'000'000'000};  // 1 hour

}  // namespace

DownloadModuleCleanerTask::DownloadModuleCleanerTask(IReporting& reporting,
                                                     const utils::ConfigurationManager& configuration,
                                                     utils::ITimeSource& time, Clock clock)
    : DownloadModuleCleanerTask(reporting, getDownloadsDirectory(configuration), time, std::move(clock))
{
}

DownloadModuleCleanerTask::DownloadModuleCleanerTask(IReporting& reporting, std::filesystem::path directory,
                                                     utils::ITimeSource& time, Clock clock)
    : utils::PeriodicTask([this] { clean(); }, reporting, taskName, {}, kInterval, time),
      m_directory(std::move(directory)),
      m_clock(std::move(clock))
{
}

DownloadModuleCleanerTask::~DownloadModuleCleanerTask()
{
    // A run reads the members: it must end before they go.
    waitForRun();
}

void DownloadModuleCleanerTask::clean()
{
    try
    {
        std::error_code error;
        if (!std::filesystem::is_directory(m_directory, error))
            return;
        const auto now = std::chrono::time_point_cast<std::chrono::seconds>(m_clock ? m_clock() : clock().now());
        std::size_t removed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_directory))
        {
            // Only the archives the downloads leave here, named by their download's UUID: the setting may point
            // at a folder that holds other things too, and a link may lead out of it.
            if (!utils::tryParseUuid(entry.path().filename().string(), false) ||
                entry.symlink_status().type() != std::filesystem::file_type::regular)
                continue;
            const auto written = std::chrono::time_point_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(entry.last_write_time()));
            if (now - written < maximumAge)
                continue;
            std::filesystem::remove(entry.path());
            ++removed;
        }
        if (removed > 0)
            reporting().debug("Download module cleaner task: {} files removed", removed);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(reporting(), "An error occurred during download module cleaner task");
    }
}

}  // namespace agents
