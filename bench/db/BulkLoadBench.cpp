// Loading many narrow event-like rows into MariaDB: through a bulk-load file (LOAD DATA LOCAL INFILE) and,
// for comparison, through multi-row INSERT_VALUES statements of 1,000 rows. Reads the server from
// VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD; works in its own database and drops it afterwards.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/MySQLBulkSerializer.h"
#include "db/mysql/DriverImpl.h"
#include "db/statements/SqlStatementsHandler.h"
#include "tests/support/RealTime.h"

namespace
{

// Fills one table with a million generated rows by two routes and reports the rows per second of
// each. Both benchmarks share a connection, a database and a table that are set up at first use
// and dropped at exit. Each computes its values from the row number by the same formulas, so the
// two routes load the same data. Each empties the table first, since the row numbers are primary
// keys and a second load would collide; that TRUNCATE falls within the measured time.
constexpr std::int64_t kRows = 1'000'000;
// Has to divide kRows exactly, because the inner loop fills whole batches without checking for the
// end. Here it makes 1,000 statements.
constexpr std::int64_t kBatch = 1'000;

// An empty variable counts as unset, and both throw with the variable's name in the message.
std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string("Set ") + name + " to run the database benchmarks");
    return value;
}

// Members are destroyed in reverse order, so the connection goes before the driver that created
// it.
struct BenchDatabase
{
    dbc::my_sql::DriverImpl driver;
    dbc::ConnectionPtr connection;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    // The process id keeps runs at the same time on one host apart. The name is set before the
    // constructor's body, which already uses it.
    std::string name = fmt::format("vqbench_bulk_{}", ::getpid());

    BenchDatabase()
    {
        dbc::ConnectionSettings settings;
        settings.host = variable("VQ_TEST_MYSQL_HOST");
        settings.port = static_cast<std::uint16_t>(std::stoi(variable("VQ_TEST_MYSQL_PORT")));
        settings.user = variable("VQ_TEST_MYSQL_USER");
        settings.password = variable("VQ_TEST_MYSQL_PASSWORD");
        connection = driver.createConnection(settings, DummyIReporting::instance(), vqtest::realTime());
        run("CREATE DATABASE " + connection->quoteIdentifier(name));
        // The schema must be selected before the table is created, since the statements name
        // bench_events without a database.
        connection->setSchema(name);
        run("CREATE TABLE bench_events (id BIGINT NOT NULL PRIMARY KEY, client_id INT NOT NULL, at DATETIME(3) NOT "
            "NULL,"
            " kind TINYINT NOT NULL, process_id BIGINT NULL, path VARCHAR(255) NOT NULL) ENGINE=InnoDB");
        catalogue = std::make_unique<dbc::SqlStatementsHandler>(
            dbc::EDbmsType_MySQL, std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
    }
    ~BenchDatabase()
    {
        // An exception leaving a destructor would end the program, so a failed DROP is swallowed
        // and the database then stays on the server.
        try
        {
            run("DROP DATABASE " + connection->quoteIdentifier(name));
        }
        catch (...)
        {
        }
    }
    void run(const std::string& sql)
    {
        connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }
};

BenchDatabase& database()
{
    // If the constructor throws, the static counts as not initialised and the next call tries
    // again.
    static BenchDatabase db;
    return db;
}

const std::int64_t kStart = 1709212455LL * utils::kTicksPerSecond;

void BM_BulkLoadFile(benchmark::State& state)
{
    BenchDatabase& db = database();
    double writeSeconds = 0;
    double loadSeconds = 0;
    for (auto _ : state)
    {
        db.run("TRUNCATE TABLE bench_events");
        // Started after the TRUNCATE, so write_s covers creating and filling the file but not
        // emptying the table.
        const auto started = std::chrono::steady_clock::now();
        dbc::BulkLoadFile file(*db.catalogue, nullptr);
        file.write([](dbc::SqlBulkSerializer* s) {
            for (std::int64_t i = 0; i < kRows; ++i)
            {
                // The fields must be written in the order of the column list given to
                // loadIntoTable. The second argument is the column's width in bytes: 8 for BIGINT,
                // 4 for INT, 1 for TINYINT.
                s->writeInt(i, 8, false);
                s->writeInt(i % 500, 4, false);
                // Two steps: the time is set on the serializer first, and writeDateTime then
                // writes it without taking a value.
                s->setDateTime(utils::TimePoint(utils::Ticks(kStart + i * 10'000)));
                s->writeDateTime(false);
                s->writeInt(i % 7, 1, false);
                // Every tenth row has no process id, which makes 100,000 NULLs; row 11, for
                // example, gets 33.
                if (i % 10 == 0)
                    s->writeNull(dbc::BulkColumnType_Int64);
                else
                    s->writeInt(i * 3, 8, false);
                s->writeString("C:\\Windows\\System32\\svchost.exe", false);
                s->endRow();
            }
            return true;
        });
        const auto written = std::chrono::steady_clock::now();
        file.loadIntoTable(db.connection.get(), "bench_events", "id, client_id, at, kind, process_id, path");
        writeSeconds += std::chrono::duration<double>(written - started).count();
        loadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count();
    }
    // These are plain sums over the iterations, so they describe one load only while the benchmark
    // is registered with a single iteration.
    state.counters["write_s"] = writeSeconds;
    state.counters["load_s"] = loadSeconds;
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

void BM_InsertValuesBatches(benchmark::State& state)
{
    BenchDatabase& db = database();
    // The text serves as a fmt format string, into which each batch's rows are inserted below.
    const dbc::SqlRequest insert =
        db.catalogue->formatInsertValues(dbc::SqlFragment("bench_events (id, client_id, at, kind, process_id, path)"));
    // Quoted and escaped once for all rows. The row formats therefore put no quotes around the
    // path, though they do around the date.
    const std::string path = db.connection->quoteString("C:\\Windows\\System32\\svchost.exe", '\'');
    for (auto _ : state)
    {
        db.run("TRUNCATE TABLE bench_events");
        auto statement = db.connection->createStatement();
        std::string rows;
        for (std::int64_t first = 0; first < kRows; first += kBatch)
        {
            rows.clear();
            for (std::int64_t i = first; i < first + kBatch; ++i)
            {
                if (i != first)
                    rows += ',';
                const std::string at =
                    dbc::MySQLBulkSerializer::dateTimeText(utils::TimePoint(utils::Ticks(kStart + i * 10'000)));
                // Row 10 becomes (10,10,'...',3,NULL,path) and row 11 becomes
                // (11,11,'...',4,33,path), matching the fields of the bulk-load file.
                if (i % 10 == 0)
                    fmt::format_to(std::back_inserter(rows), "({},{},'{}',{},NULL,{})", i, i % 500, at, i % 7, path);
                else
                    fmt::format_to(std::back_inserter(rows), "({},{},'{}',{},{},{})", i, i % 500, at, i % 7, i * 3,
                                   path);
            }
            statement->executeUpdate(
                dbc::SqlRequest(dbc::sqlStatement<"INSERT_VALUES">(), fmt::format(fmt::runtime(insert.text), rows)));
        }
    }
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows), benchmark::Counter::kIsRate);
}

}  // namespace

// Real time is used because much of the work happens in the server, which this process's CPU time
// would miss. The single iteration also keeps rows/s right, as that counter holds the rows of one
// pass.
BENCHMARK(BM_BulkLoadFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertValuesBatches)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
