#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace dbc
{

class SlowStatementsMonitor;

// Logs each statement of this connection that took at least the slow-statement time, when it ends.
class ConnectionWithSlowStatementsMonitoring : public ConnectionTransparentWrapper
{
public:
    ConnectionWithSlowStatementsMonitoring(std::shared_ptr<Connection> wrapped, const SlowStatementsMonitor* monitor);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;

private:
    const SlowStatementsMonitor* m_monitor;
};

}  // namespace dbc
