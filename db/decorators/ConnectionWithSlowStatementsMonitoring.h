#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class SlowStatementsMonitor;

// Logs each statement of this connection that took at least the slow-statement time, when it ends.
class ConnectionWithSlowStatementsMonitoring : public ConnectionTransparentWrapper
{
public:
    // time measures the statements; it outlives the connection and its statements.
    ConnectionWithSlowStatementsMonitoring(std::shared_ptr<Connection> wrapped, const SlowStatementsMonitor* monitor,
                                           utils::ITimeSource& time);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;

private:
    const SlowStatementsMonitor* m_monitor;
    utils::ITimeSource& m_time;
};

}  // namespace dbc
