#pragma once

#include "db/decorators/ConnectionTransparentWrapper.h"

namespace dbc
{

class IDatabaseFullHandler;

// Tells the notification handler when an error of this connection says the database or a table is full,
// then lets the error go on unchanged.
class ConnectionWithNotifications : public ConnectionTransparentWrapper
{
public:
    ConnectionWithNotifications(std::shared_ptr<Connection> wrapped, IDatabaseFullHandler* handler);

    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    StatementPtr createStatement() override;
    std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) override;

private:
    IDatabaseFullHandler* m_handler;
};

}  // namespace dbc
