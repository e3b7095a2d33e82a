#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "db/EDbmsType.h"
#include "db/schema/IDatabaseUpdateReporter.h"

namespace utils
{
class ITimeSource;
}

namespace dbc
{

// The database update report, written to the sink it is given (the server gives it a file of its own): a
// JSON-shaped text opened at construction with the facts of the run, one tail per failed statement with its
// duration and error, and a closing with the run's duration written at destruction. The lines the run's steps
// log through it go to the same sink.
class ServerDatabaseUpdateReporter : public IDatabaseUpdateReporter
{
public:
    // time gives the run's start, the statements' durations and the run's duration; it outlives the report.
    ServerDatabaseUpdateReporter(IReporting& sink, const std::string& databaseName, const std::string& dbmsVersion,
                                 const std::string& host, std::uint16_t port, EDbmsType dbms, utils::ITimeSource& time);
    ~ServerDatabaseUpdateReporter() override;
    ServerDatabaseUpdateReporter(const ServerDatabaseUpdateReporter&) = delete;
    ServerDatabaseUpdateReporter& operator=(const ServerDatabaseUpdateReporter&) = delete;

    void report(int level, const std::string& text) override;
    void reportSqlError(const dbc::SQLException& e) override;
    void queryStarted(const std::string& sql, std::size_t index, char category) override;
    void queryFinished() override;
    void progress(const std::vector<std::shared_ptr<utils::ILocalizedStringContent>>& message) override;

protected:
    void reportErrorText(const std::string& text) override;

private:
    // Stops the query stopwatch and returns its time in whole milliseconds.
    std::int64_t stopQuery();

    IReporting& m_sink;
    utils::ITimeSource& m_time;
    std::chrono::system_clock::time_point m_queryStart;
    std::chrono::system_clock::duration m_queryElapsed{};
    bool m_queryRunning = false;
    std::chrono::system_clock::time_point m_runStart;
};

}  // namespace dbc
