#pragma once

#include <mutex>

#include "db/Driver.h"
#include "db/mssql/Environment.h"
#include "db/mssql/OdbcDriverLibraryWrapper.h"

namespace dbc::ms_sql
{

// Microsoft SQL Server through the ODBC driver manager. The driver's own library (for bulk copy) is
// loaded on the first connection and shared by all later ones.
class DriverImpl : public Driver
{
public:
    // The locator finds the driver's library; by default the driver manager's odbcinst.ini is read.
    explicit DriverImpl(OdbcDriverLocator locator = {});

    ConnectionPtr createConnection(const ConnectionSettings& settings, IReporting& sink,
                                   utils::ITimeSource& time) override;
    void threadInit() override {}
    void threadEnd() override {}

private:
    OdbcDriverLibraryWrapperPtr library(const std::string& driverName);

    EnvironmentPtr m_environment;
    OdbcDriverLocator m_locator;
    std::mutex m_libraryMutex;
    OdbcDriverLibraryWrapperPtr m_library;
};

}  // namespace dbc::ms_sql
