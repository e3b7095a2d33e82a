#pragma once

#include <memory>

#include "db/access/DataAccess.h"
#include "db/access/IDataAccessFactory.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace vqtest
{

// Data-access objects over a test database's connections and catalogue, as the application makes them.
// Counts the objects it made.
class DataAccessFactoryOver : public da::IDataAccessFactory
{
public:
    DataAccessFactoryOver(dbc::IConnectionManager& connections, const ISqlStatementsHandler& catalogue, IReporting& log)
        : m_connections(connections), m_catalogue(catalogue), m_log(log)
    {
    }
    using da::IDataAccessFactory::create;
    std::shared_ptr<da::IDataAccess> create(int attempts) override
    {
        ++created;
        return std::make_shared<DataAccess>(&m_connections, nullptr, nullptr, attempts, &m_catalogue, m_log);
    }

    int created = 0;

private:
    dbc::IConnectionManager& m_connections;
    const ISqlStatementsHandler& m_catalogue;
    IReporting& m_log;
};

}  // namespace vqtest
