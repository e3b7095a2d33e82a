#pragma once

#include <memory>
#include <string>

#include "db/access/DataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace vqtest
{

// A test database with the shipped schema, and data-access objects over it made as the application
// makes them: the shipped catalogue, the real connection manager. Header-only, for test programs that
// link the database library.
class ShippedDataAccess : public da::IDataAccessFactory
{
public:
    explicit ShippedDataAccess(std::string_view prefix) : m_database(prefix)
    {
        createShippedMySqlSchemaWithUpdate(m_database);
        m_connections = std::make_unique<dbc::ConnectionManager>(log, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                                 m_database.settings(), nullptr, false, false, false);
    }

    using da::IDataAccessFactory::create;
    std::shared_ptr<da::IDataAccess> create(int attempts) override
    {
        ++created;
        return std::make_shared<DataAccess>(m_connections.get(), nullptr, nullptr, attempts, m_catalogue.get(), log);
    }

    std::string query(const std::string& sql) const { return m_database.query(sql); }
    const MariaDbDatabase& database() const { return m_database; }

    RecordingReporter log;
    int created = 0;

private:
    MariaDbDatabase m_database;
    std::unique_ptr<SqlStatementsHandler> m_catalogue = shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> m_connections;
};

}  // namespace vqtest
