#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/utils/ITimeSource.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/FakeDataAccessFactory.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace vqtest
{

// A test database with the shipped schema, with the shipped catalogue and the real connection manager
// over it. A base of ShippedDataAccess, so that they exist before its factory is made over them.
class ShippedDatabase
{
public:
    explicit ShippedDatabase(std::string_view prefix) : m_database(prefix)
    {
        createShippedMySqlSchemaWithUpdate(m_database);
        m_connections = std::make_unique<dbc::ConnectionManager>(log, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                                 m_database.settings(), nullptr, false, false, false,
                                                                 utils::defaultTimeSource());
    }

    std::string query(const std::string& sql) const { return m_database.query(sql); }
    const MariaDbDatabase& database() const { return m_database; }
    const dbc::ISqlStatementsHandler& statementsHandler() const { return *m_catalogue; }

    RecordingReporter log;

protected:
    MariaDbDatabase m_database;
    std::unique_ptr<dbc::SqlStatementsHandler> m_catalogue = shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> m_connections;
};

// Data-access objects over a ShippedDatabase, made as the application makes them. Header-only, for test
// programs that link the database library.
class ShippedDataAccess : public ShippedDatabase, public FakeDataAccessFactory
{
public:
    explicit ShippedDataAccess(std::string_view prefix)
        : ShippedDatabase(prefix),
          FakeDataAccessFactory(ShippedDatabase::m_connections.get(), *ShippedDatabase::m_catalogue, log)
    {
    }
};

}  // namespace vqtest
