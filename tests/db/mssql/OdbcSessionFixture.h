#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "common/reporting/IReporting.h"
#include "db/mssql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "tests/support/RealTime.h"

namespace vqtest
{

// The SQL Server back end driven through the MariaDB ODBC driver, with the bulk-copy stand-in as the
// driver's own library. Only dialect-neutral SQL works here.
class OdbcSession
{
public:
    static constexpr const char* kMariaDbOdbcDriver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";

    explicit OdbcSession(std::string_view prefix)
    {
        const MariaDbServer& server = MariaDbServer::fromEnvironment();
        // The server part of the connection string is "host,port" for SQL Server, which the MariaDB driver
        // does not read; its client library takes the port from the environment when none is given.
        ::setenv("MYSQL_TCP_PORT", std::to_string(server.port).c_str(), 1);
        database = std::make_unique<MariaDbDatabase>(prefix);
        driver = std::make_unique<dbc::ms_sql::DriverImpl>(
            [](const std::string&) { return std::optional<std::string>(VQ_BCP_STUB); });
    }

    dbc::ConnectionSettings settings() const
    {
        dbc::ConnectionSettings s = database->settings();
        s.driver = kMariaDbOdbcDriver;
        s.port = 0;
        // "USE [name]" is SQL Server's form; the tests select the database themselves.
        s.database.clear();
        return s;
    }

    dbc::ConnectionPtr connect(const dbc::ConnectionSettings& s)
    {
        auto c = driver->createConnection(s, DummyIReporting::instance(), vqtest::realTime());
        c->createStatement()->executeUpdate(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "USE `" + database->name() + "`"));
        return c;
    }
    dbc::ConnectionPtr connect() { return connect(settings()); }

    std::unique_ptr<MariaDbDatabase> database;
    std::unique_ptr<dbc::ms_sql::DriverImpl> driver;
};

}  // namespace vqtest
