#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/reporting/IReporting.h"

namespace utils
{

class ConfigurationManager;

// One log file per day, "<program>-YYYY-MM-DD.log", with a size cap per day and a number of files kept.
class FileLogReporting : public IReporting
{
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Settings of the section: LoggingLevel, LogFilesInHistory, LogFileMaxSize (KiB). The directory defaults
    // to the application data folder's "Logs".
    FileLogReporting(const ConfigurationManager* configuration, std::string_view section,
                     std::optional<std::filesystem::path> directory = std::nullopt,
                     std::optional<int> filesInHistory = std::nullopt, Clock clock = {});
    ~FileLogReporting() override;

    void report(int level, const std::string& text) override;

    const std::filesystem::path& directory() const noexcept { return m_directory; }
    int filesInHistory() const noexcept { return m_filesInHistory; }
    std::int64_t maximumSize() const noexcept { return m_maximumSize; }

    static constexpr const char* SizeExceeded = "Maximum log size exceeded\n";

private:
    void openDayFile(const std::tm& local);

    std::filesystem::path m_directory;
    int m_currentDay = 0;
    std::FILE* m_file = nullptr;
    int m_filesInHistory = 10;
    std::int64_t m_maximumSize = 0;
    std::mutex m_mutex;
    std::string m_header;
    std::string m_baseName;
    Clock m_clock;
};

}  // namespace utils
