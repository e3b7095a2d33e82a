#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ConnectionSettings.h"

namespace vqtest
{

// The MariaDB server the tests use, from VQ_TEST_MYSQL_HOST/PORT/SOCKET/USER/PASSWORD. Missing
// variables are an error, never a silent skip: the database tests must run.
struct MariaDbServer
{
    std::string host;
    std::uint16_t port = 0;
    std::string socket;
    std::string user;
    std::string password;

    // Throws std::runtime_error naming the missing variable.
    static const MariaDbServer& fromEnvironment();
};

// A uniquely named database, created on construction and dropped on destruction. Statements run through
// the `mariadb` command-line client, so the set-up does not depend on the code under test.
class MariaDbDatabase
{
public:
    explicit MariaDbDatabase(std::string_view prefix);
    ~MariaDbDatabase();
    MariaDbDatabase(const MariaDbDatabase&) = delete;
    MariaDbDatabase& operator=(const MariaDbDatabase&) = delete;

    const std::string& name() const noexcept { return m_name; }

    // Runs SQL in this database with the command-line client and returns its tab-separated output
    // without column names. Throws std::runtime_error with the client's messages on failure.
    std::string query(const std::string& sql) const;
    // The same, without selecting a database.
    static std::string queryServer(const std::string& sql, const std::string& database = {});
    // Drops every table, view and routine of this database: it is created again, empty, under the same name.
    void empty() const;

    // Connection settings for this database (TCP on 127.0.0.1).
    dbc::ConnectionSettings settings() const;
    // The same without a database chosen, as the command line connects before it creates one.
    dbc::ConnectionSettings serverSettings() const;

private:
    void create() const;

    std::string m_name;
};

}  // namespace vqtest
