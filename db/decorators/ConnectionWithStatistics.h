#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace utils
{
class ITimeSource;
}

namespace dbc
{

class IStatementsStatisticsManager;

// Times every preparation and execution and adds it to this connection's statistics collector.
class ConnectionWithStatistics : public ConnectionTransparentWrapper
{
public:
    // `time` measures the calls; it must outlive the connection and the statements it hands out.
    ConnectionWithStatistics(std::shared_ptr<Connection> wrapped, IStatementsStatisticsManager* manager,
                             utils::ITimeSource& time);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;

private:
    IStatementsStatisticsManager* m_manager;
    utils::ITimeSource& m_time;
};

}  // namespace dbc
