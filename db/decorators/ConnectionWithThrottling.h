#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace dbc
{

class DbThrottlingProvider;

// Stretches every statement of this connection: waits before and after it, about as long in total as the
// statement usually takes times the throttling factor.
class ConnectionWithThrottling : public ConnectionTransparentWrapper
{
public:
    ConnectionWithThrottling(std::shared_ptr<Connection> wrapped, DbThrottlingProvider* provider);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;

private:
    DbThrottlingProvider* m_provider;
};

}  // namespace dbc
