/*
 * Holds the client library for the MySQL back end and hands it to each session it creates.
 * Sessions share ownership of the library, so they can outlive the driver.
 */
#include "db/mysql/DriverImpl.h"

#include "db/mysql/ConnectionImpl.h"
#include "db/mysql/LibMariaDB.h"

namespace dbc::my_sql
{

DriverImpl::DriverImpl(const std::string& libraryPath) : m_library(std::make_shared<LibMariaDB>(libraryPath, false)) {}

DriverImpl::~DriverImpl() = default;

ConnectionPtr DriverImpl::createConnection(const ConnectionSettings& settings, IReporting& sink,
                                           utils::ITimeSource& time)
{
    auto connection = std::make_unique<ConnectionImpl>(m_library, settings, sink, time);
    // If connecting throws, the unique_ptr destroys the half-made session and the caller gets the
    // exception.
    connection->connect();
    return connection;
}

void DriverImpl::threadInit()
{
    m_library->mysql_thread_init();
}

void DriverImpl::threadEnd()
{
    m_library->mysql_thread_end();
}

}  // namespace dbc::my_sql
