#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "common/reporting/IReporting.h"

namespace utils
{
class ITimeSource;
}

namespace application
{

// Where the database preparation's report goes: a file of its own in the logs folder, beside the other database
// reports, that holds every line of the run as the log would write it (the opening with its help text, every
// statement run, the failures, the closing). The server's log gets one line saying where the report is, and the
// report's errors. A file that cannot be written leaves the whole report in the log, so nothing is lost.
class DatabaseUpdateReportFile : public IReporting
{
public:
    // A report of an earlier run at that path is replaced. The threshold is the log's.
    DatabaseUpdateReportFile(IReporting& log, std::filesystem::path path);
    DatabaseUpdateReportFile(IReporting& log, std::filesystem::path path, utils::ITimeSource& clock);
    ~DatabaseUpdateReportFile() override;
    DatabaseUpdateReportFile(const DatabaseUpdateReportFile&) = delete;
    DatabaseUpdateReportFile& operator=(const DatabaseUpdateReportFile&) = delete;

    void report(int level, const std::string& text) override;

    const std::filesystem::path& path() const noexcept { return m_path; }
    // False when the report goes into the log instead.
    bool writesFile() const noexcept { return m_file != nullptr; }

private:
    IReporting& m_log;
    std::filesystem::path m_path;
    utils::ITimeSource& m_clock;
    std::mutex m_mutex;
    std::FILE* m_file = nullptr;
};

}  // namespace application
