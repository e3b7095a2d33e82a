#include "app/essentials/DatabaseUpdateReportFile.h"

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "app/logging/LogLine.h"
#include "common/system/PrivateFiles.h"
#include "common/utils/ITimeSource.h"

namespace application
{

DatabaseUpdateReportFile::DatabaseUpdateReportFile(IReporting& log, std::filesystem::path path)
    : DatabaseUpdateReportFile(log, std::move(path), utils::defaultTimeSource())
{
}

DatabaseUpdateReportFile::DatabaseUpdateReportFile(IReporting& log, std::filesystem::path path,
                                                   utils::ITimeSource& clock)
    : IReporting(log.level()), m_log(log), m_path(std::move(path)), m_clock(clock)
{
    // The report quotes the database's host and every statement run: the folder and the file are the service
    // user's alone, as the log's are.
    std::error_code error;
    if (utils::createPrivateDirectory(m_path.parent_path(), error))
    {
        std::filesystem::remove(m_path, error);
        if (!error)
            m_file = utils::openPrivateFileForAppend(m_path);
        if (!m_file && !error)
            error = std::error_code(errno, std::generic_category());
    }
    if (m_file)
        m_log.info("The database preparation's report is in {}", m_path.string());
    else
        m_log.error("Cannot write the database preparation's report to {} ({}): it goes into this log", m_path.string(),
                    error.message());
}

DatabaseUpdateReportFile::~DatabaseUpdateReportFile()
{
    if (m_file)
        std::fclose(m_file);
}

void DatabaseUpdateReportFile::report(int level, const std::string& text)
{
    // What an operator must act on stays in the log, where they look first.
    if ((!m_file || level >= Error) && m_log.passes(level))
        m_log.report(level, text);
    if (!m_file)
        return;
    std::tm local{};
    if (!utils::localTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(m_clock.now()), local))
        return;
    const std::string line = utils::formatLogLine(local, reportingLevelName(level), text);
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

}  // namespace application
