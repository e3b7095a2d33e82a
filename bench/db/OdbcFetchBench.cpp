// The ODBC back end over the MariaDB ODBC driver: reading rows bound once into one row buffer, and
// executing a prepared insert whose parameter buffers are kept between executions. Reads the server from
// VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD; works in its own database and drops it afterwards.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "db/mssql/ConnectionImpl.h"
#include "db/mssql/Environment.h"
#include "tests/support/RealTime.h"

namespace
{

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string("Set ") + name + " to run the database benchmarks");
    return value;
}

dbc::SqlRequest misc(std::string text)
{
    return dbc::SqlRequest(dbc::sqlStatement<"MISC">(), std::move(text));
}

struct OdbcBenchDatabase
{
    dbc::ConnectionPtr connection;
    std::string name = fmt::format("vqbench_odbc_{}", ::getpid());

    OdbcBenchDatabase()
    {
        // The MariaDB client library takes the port from the environment; "host,port" is SQL Server's form.
        ::setenv("MYSQL_TCP_PORT", environmentValue("VQ_TEST_MYSQL_PORT").c_str(), 1);
        dbc::ConnectionSettings settings;
        settings.driver = "/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so";
        settings.host = environmentValue("VQ_TEST_MYSQL_HOST");
        settings.user = environmentValue("VQ_TEST_MYSQL_USER");
        settings.password = environmentValue("VQ_TEST_MYSQL_PASSWORD");
        // Bulk copy is not measured, so the session is opened without the driver's bulk-copy library.
        connection = std::make_unique<dbc::ms_sql::ConnectionImpl>(std::make_shared<dbc::ms_sql::Environment>(),
                                                                   nullptr, settings, vqtest::realTime());
        run(fmt::format("CREATE DATABASE `{}`", name));
        run(fmt::format("USE `{}`", name));
        run("CREATE TABLE rows_read (id INT PRIMARY KEY, big BIGINT, name VARCHAR(40))");
        run("CREATE TABLE rows_written (id INT, big BIGINT, name VARCHAR(40))");
        run("INSERT INTO rows_read SELECT seq, seq * 1000, CONCAT('row number ', seq) FROM seq_1_to_10000");
    }
    ~OdbcBenchDatabase() { run(fmt::format("DROP DATABASE `{}`", name)); }

    void run(const std::string& sql) { connection->createStatement()->executeUpdate(misc(sql)); }
};

void BM_OdbcFetchRows(benchmark::State& state)
{
    OdbcBenchDatabase db;
    std::int64_t rows = 0;
    for (auto _ : state)
    {
        auto rs = db.connection->createStatement()->executeQuery(misc("SELECT id, big, name FROM rows_read"));
        while (rs->next())
        {
            benchmark::DoNotOptimize(rs->getInt64(1));
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_OdbcFetchRows)->Unit(benchmark::kMillisecond);

void BM_OdbcPreparedInsert(benchmark::State& state)
{
    OdbcBenchDatabase db;
    auto insert = db.connection->prepareStatement(misc("INSERT INTO rows_written VALUES (?, ?, ?)"));
    std::int32_t id = 0;
    for (auto _ : state)
    {
        insert->setInt32(0, id);
        insert->setInt64(1, id * 1000LL);
        insert->setString(2, "a row of moderate length");
        insert->executeUpdate();
        ++id;
    }
    state.SetItemsProcessed(id);
}
BENCHMARK(BM_OdbcPreparedInsert);

}  // namespace
