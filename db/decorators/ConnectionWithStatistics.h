#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace dbc
{

class IStatementsStatisticsManager;

// Times every preparation and execution and adds it to this connection's statistics collector.
class ConnectionWithStatistics : public ConnectionTransparentWrapper
{
public:
    ConnectionWithStatistics(std::shared_ptr<Connection> wrapped, IStatementsStatisticsManager* manager);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;

private:
    IStatementsStatisticsManager* m_manager;
};

}  // namespace dbc
