/*
 * Appends log lines to one file per day, under a size cap, and deletes older files when a new
 * day's file is due. The constructor settles the folder, the limits and the banner text; the first
 * report opens the file. From then on report compares the day with the one last opened, switches
 * files through openDayFile when it differs, and writes under m_mutex, which guards the stream and
 * the current day.
 */
#include "app/logging/FileLogReporting.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "app/logging/LogLine.h"
#include "app/logging/StartBanner.h"
#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/system/PrivateFiles.h"

namespace utils
{

namespace
{

// A level outside Debug to Persistent becomes Info; it is not moved to the nearer end of the
// range.
int thresholdOf(const ConfigurationManager* configuration, std::string_view section)
{
    const int level = configuration ? configuration->getInt(section, "LoggingLevel", 5) : 5;
    return level >= Debug && level <= Persistent ? level : Info;
}

bool startsWithIgnoringCase(const std::string& name, const std::string& prefix)
{
    if (name.size() < prefix.size())
        return false;
    // toupper accepts unsigned char values and EOF, so the casts keep bytes above 127 valid where
    // char is signed.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

FileLogReporting::FileLogReporting(const ConfigurationManager* configuration, std::string_view section,
                                   std::optional<std::filesystem::path> directory, std::optional<int> filesInHistory,
                                   Clock clock)
    : IReporting(thresholdOf(configuration, section)),
      // The log sink reads the system clock itself: its lines carry the moment they were written, whatever
      // time source the code being logged runs on (its own clock seam is what tests replace).
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); }))
{
    m_header = formatStartBanner();
    const ApplicationFileLocations& locations =
        configuration ? configuration->locations() : getApplicationFileLocations();
    if (directory)
        m_directory = *directory;
    else if (configuration)
        m_directory = configuration->appDataDirectory(false) / "Logs";
    else
        m_directory = std::filesystem::path(locations.allUsersProfileDirectory()) / "Logs";
    // Log lines quote computer and user names, paths and requests: the folder and its files are the
    // service user's alone.
    std::error_code ec;
    createPrivateDirectory(m_directory, ec);

    m_filesInHistory =
        filesInHistory
            ? *filesInHistory
            : static_cast<int>(configuration ? configuration->getIntByPath(section, "LogFilesInHistory", 10) : 10);
    // The setting counts KiB and the cap is kept in bytes: the default 524'288 becomes
    // 536,870,912.
    m_maximumSize = (configuration ? configuration->getSectionInt(section, "LogFileMaxSize", 524'288) : 524'288) * 1024;
    m_baseName = std::filesystem::path(locations.programPath()).stem().string();
}

FileLogReporting::~FileLogReporting()
{
    if (m_file)
        std::fclose(m_file);
}

void FileLogReporting::report(int level, const std::string& text)
{
    std::tm local{};
    // This runs before the lock is taken, so several threads may call m_clock at once.
    const bool valid = localTime(m_clock(), local);

    std::lock_guard lock(m_mutex);
    // m_currentDay starts at 0, which is no day of the month, so the first report with a valid
    // time opens a file.
    if (valid && local.tm_mday != m_currentDay)
    {
        if (m_file)
        {
            std::fclose(m_file);
            m_file = nullptr;
        }
        openDayFile(local);
        m_currentDay = local.tm_mday;
        if (m_file)
            std::fputs(m_header.c_str(), m_file);
    }
    if (!m_file || !valid || std::ftell(m_file) >= m_maximumSize)
        return;
    const std::string line = formatLogLine(local, reportingLevelName(level), text);
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
    // The line that reaches the cap is still written whole, followed by the notice. The check
    // above then turns later lines away, so the notice is not repeated while this file stays open.
    if (std::ftell(m_file) >= m_maximumSize)
        std::fputs(SizeExceeded, m_file);
    std::fflush(m_file);
}

void FileLogReporting::openDayFile(const std::tm& local)
{
    namespace fs = std::filesystem;
    const fs::path path = m_directory / fmt::format("{}-{:%Y-%m-%d}.log", m_baseName, local);
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    // Returning leaves m_file null. report still records the day, so lines are dropped until the
    // day changes.
    if (ec)
        return;
    if (!exists)
    {
        // A new day: keep the newest (history - 1) files of this program, so that with today's file there
        // are at most "history" of them.
        std::vector<std::pair<fs::file_time_type, fs::path>> files;
        fs::directory_iterator it(m_directory, ec), end;
        if (ec)
            return;
        for (; it != end; it.increment(ec))
        {
            if (ec)
                return;
            if (!startsWithIgnoringCase(it->path().filename().string(), m_baseName))
                continue;
            const auto time = fs::last_write_time(it->path(), ec);
            if (ec)
                return;
            files.emplace_back(time, it->path());
        }
        std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // With a history of 10 and 12 older files, keep is 9 and the loop removes the 3 oldest, i
        // from 0 to 2. A history of 0 or less keeps none of them.
        const std::size_t keep = m_filesInHistory > 0 ? static_cast<std::size_t>(m_filesInHistory - 1) : 0;
        for (std::size_t i = 0; i + keep < files.size(); ++i)
        {
            std::error_code ignored;
            fs::remove(files[i].second, ignored);
        }
    }
    m_file = openPrivateFileForAppend(path);
    // A stream opened for append may report position 0 until its first write. Seeking makes ftell
    // count what the file already holds, so the cap spans restarts within a day.
    if (m_file)
        std::fseek(m_file, 0, SEEK_END);
}

}  // namespace utils
