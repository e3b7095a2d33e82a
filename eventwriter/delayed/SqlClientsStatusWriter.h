#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "common/utils/ITimeSource.h"
#include "db/bulk/SqlDailyEventsWriter.h"
#include "db/statements/RetrySqlCall.h"
#include "eventwriter/delayed/ISqlClientsStatusWriter.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace dbc
{
class IConnectionManager;
}

namespace eventwriter
{

// The computers' status (times of the last connection, ping and event, the status value and numbers)
// and the server-wide events per day, written together in bulk.
class SqlClientsStatusWriter : public eventwriter::ISqlClientsStatusWriter, private dbc::SqlDailyEventsWriter
{
public:
    struct Status
    {
        std::int32_t computerId = 0;
        std::optional<utils::TimePoint> stampTime;
        std::optional<utils::TimePoint> lastEventTime;
        std::optional<utils::TimePoint> pingTime;
        std::optional<std::int32_t> statusNumber1;
        std::optional<std::int32_t> statusNumber2;
        std::optional<std::int32_t> statusNumber3;
        std::optional<std::int64_t> statusValue;
    };
    using Days = dbc::SqlDailyEventsWriter::Days;

    // Everything borrowed must outlive the writer; configuration may be null. time gives the current
    // time of stampNow and stampPing.
    SqlClientsStatusWriter(IReporting& reporting, const dbc::ISqlStatementsHandler& statements,
                           dbc::IConnectionManager& connectionManager, const utils::ConfigurationManager* configuration,
                           utils::ITimeSource& time, dbc::RetryOptions retryOptions = {});
    // Drops what is left unwritten.
    ~SqlClientsStatusWriter() override = default;

    void complete() override;
    void addDailyEvents(std::int64_t day, std::pair<std::int64_t, std::int64_t> counters) override;
    void stampNow(std::int32_t computerId) override;
    void stampPing(std::int32_t computerId) override;
    void updateLastEventTime(std::int32_t computerId, utils::TimePoint time) override;
    void setStatusValue(std::int32_t computerId, std::int64_t value) override;
    void setStatusNumbers(std::int32_t computerId, std::int32_t first, std::int32_t second,
                          std::int32_t third) override;

    // Copies for inspection.
    Days dailyTotals() const;
    std::optional<Status> status(std::int32_t computerId) const;

private:
    using StatusMap = std::unordered_map<std::int32_t, Status>;

    Status& record(std::int32_t computerId);
    void saveClientsStatusInDb(dbc::Connection& connection, const StatusMap& statuses) const;

    mutable std::mutex m_daysMutex;
    IReporting& m_reporting;
    const dbc::ISqlStatementsHandler& m_statements;
    dbc::IConnectionManager& m_connectionManager;
    const utils::ConfigurationManager* m_configuration;
    utils::ITimeSource& m_time;
    dbc::RetryOptions m_retryOptions;
    StatusMap m_statuses;
    mutable std::mutex m_statusMutex;
};

}  // namespace eventwriter
