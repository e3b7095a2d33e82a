#include "db/mssql/DriverImpl.h"

#include "db/mssql/ConnectionImpl.h"

namespace dbc::ms_sql
{

DriverImpl::DriverImpl(OdbcDriverLocator locator)
    : m_environment(std::make_shared<Environment>()), m_locator(std::move(locator))
{
}

OdbcDriverLibraryWrapperPtr DriverImpl::library(const std::string& driverName)
{
    // Concurrent first connections load the library once; a failure leaves it for the next attempt.
    std::lock_guard lock(m_libraryMutex);
    if (!m_library)
        m_library = std::make_shared<OdbcDriverLibraryWrapper>(driverName, m_locator);
    return m_library;
}

ConnectionPtr DriverImpl::createConnection(const ConnectionSettings& settings, IReporting& /*sink*/,
                                           utils::ITimeSource& time)
{
    return std::make_unique<ConnectionImpl>(m_environment, library(settings.driver), settings, time);
}

}  // namespace dbc::ms_sql
