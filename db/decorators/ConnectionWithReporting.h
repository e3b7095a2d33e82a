#pragma once

#include <atomic>
#include <memory>

#include "db/decorators/ConnectionReportingConfig.h"
#include "db/decorators/ConnectionTransparentWrapper.h"

class IReporting;

namespace utils
{
class ITimeSource;
}

namespace dbc
{

// Writes chosen statements, their parameters, their life, long executions and errors to a log sink,
// as the `StatementsReporting` settings say. Values of statements that carry secrets are hidden.
class ConnectionWithReporting : public ConnectionTransparentWrapper
{
public:
    // time measures the executions held against the long-query threshold; it outlives the connection
    // and its statements.
    ConnectionWithReporting(std::shared_ptr<Connection> wrapped, IReporting& sink, utils::ITimeSource& time);
    ~ConnectionWithReporting() override;

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;
    void onConfigChanged(utils::ConfigurationManager& configuration) override;

    std::int32_t connectionNumber() const noexcept { return m_connectionNumber; }
    std::shared_ptr<const ConnectionReportingConfig> config() const { return m_config; }

private:
    std::shared_ptr<const ConnectionReportingConfig> m_config;
    std::int32_t m_connectionNumber;
    utils::ITimeSource& m_time;
    bool m_openedWritten = false;
};

}  // namespace dbc
