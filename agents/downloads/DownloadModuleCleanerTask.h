#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "common/scheduler/PeriodicTask.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace agents
{

// Every hour removes the entries of the downloads directory that were last written an hour ago or
// earlier, whatever produced them: a stored download is fetched by the console well within that time.
class DownloadModuleCleanerTask final : public utils::PeriodicTask
{
public:
    static constexpr const char* taskName = "DownloadModuleCleanerTask";
    static constexpr std::chrono::seconds maximumAge{3600};

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // The directory is read from the settings now; the first run is due at once. Without a clock the files'
    // ages are measured on the wall clock of `time`, or of the scheduler the task runs on once it is added.
    DownloadModuleCleanerTask(IReporting& reporting, const utils::ConfigurationManager& configuration,
                              utils::ITimeSource& time, Clock clock = {});
    DownloadModuleCleanerTask(IReporting& reporting, std::filesystem::path directory, utils::ITimeSource& time,
                              Clock clock = {});
    ~DownloadModuleCleanerTask() override;

    void clean();

    const std::filesystem::path& directory() const noexcept { return m_directory; }

private:
    std::filesystem::path m_directory;
    Clock m_clock;
};

}  // namespace agents
