// The event store writer alone storing a mixed upload of 1,000,000 events into MariaDB through its front
// (module pass, flush, event pass, flush, as the ingestion runs it), beside the raw bulk load of the same
// event rows: the rows the writer stored, written to the events table's bulk-load file and loaded with
// BulkLoadFile in the same run. Reports both rates (events/s) and their ratio as counters.
//
// Reads the server from VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD and skips without them; works in a database
// of its own. VQ_WRITER_BENCH_EVENTS sets another number of events (e.g. 20000 for a quick check).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/BaseEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/SqlSyncWriterImpl.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/SqlRequests.h"
#include "support/TempDir.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/support/RealTime.h"

namespace writer_store_bench
{

constexpr std::int64_t kDefaultEvents = 1'000'000;
constexpr const char* kEventColumns =
    "eventId, client, timestamp, opcode, locationKind, dirId, fileId, detailKind, detailValue, process, "
    "secondProcessId";

std::int64_t eventCount()
{
    const char* value = std::getenv("VQ_WRITER_BENCH_EVENTS");
    if (value && *value)
        return std::max<std::int64_t>(100, std::stoll(value));
    return kDefaultEvents;
}

// One row of the events table, every column but the time nullable.
struct EventRow
{
    std::array<std::optional<std::int64_t>, 11> columns;
};

// The database with the shipped schema, the writer's settings and the collaborators of its front; the
// logger keeps only errors, so that a million events do not fill the memory with debug lines.
struct BenchContext
{
    BenchContext()
        : shipped("writer_bench"),
          connections(std::make_unique<dbc::ConnectionManager>(log, std::make_unique<dbc::my_sql::DriverImpl>(),
                                                               shipped.database().settings(), nullptr, false, false,
                                                               false, utils::defaultTimeSource()))
    {
        const auto ini = dir.path() / "server.ini";
        std::ofstream(ini) << "[Server]\n";
        configuration =
            std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
        direct = driver.createConnection(shipped.database().settings(), log, vqtest::realTime());
    }

    // Both passes through a new writer of the computer; returns the seconds taken.
    double storeThroughWriter(const std::vector<events::EventPtr>& upload, int computerId)
    {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computerId, da::NodeInfo(u"bench", {}));
        auto writer = eventwriter::createSqlSyncWriter({.reporting = log,
                                                        .connectionManager = *connections,
                                                        .configuration = *configuration,
                                                        .statements = *catalogue,
                                                        .time = utils::defaultTimeSource(),
                                                        .data = shipped.create(3),
                                                        .node = node,
                                                        .moduleInfoCache = &moduleInfo,
                                                        .delayedWriters = delayed});
        const auto start = std::chrono::steady_clock::now();
        for (const eventwriter::SqlSyncWriter::Mode mode :
             {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
        {
            writer->setMode(mode);
            for (const auto& event : upload)
                writer->consume(*event);
            writer->flush();
        }
        writer.reset();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::vector<EventRow> storedRows(int computerId)
    {
        std::vector<EventRow> rows;
        auto result = direct->createStatement()->executeQuery(vqtest::misc(fmt::format(
            "SELECT eventId, client, UNIX_TIMESTAMP(timestamp), opcode, locationKind, dirId, fileId, detailKind, "
            "detailValue, process, secondProcessId FROM events WHERE client = {} ORDER BY eventId",
            computerId)));
        while (result && result->next())
        {
            EventRow row;
            for (std::uint32_t i = 0; i < row.columns.size(); ++i)
            {
                if (!result->isNull(i))
                    row.columns[i] = result->getInt64(i);
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Without stored rows (a writer that keeps every event out) the rows are made from the events themselves:
    // one row each, with its time and operation code and no names or processes.
    static std::vector<EventRow> rowsOfEvents(const std::vector<events::EventPtr>& upload, int computerId)
    {
        std::vector<EventRow> rows;
        std::int64_t id = 1;
        for (const auto& event : upload)
        {
            EventRow row;
            row.columns[0] = id++;
            row.columns[1] = computerId;
            row.columns[2] = event->timestamp.time_since_epoch().count() / 10'000'000;
            row.columns[3] = events::getOperationCode(*event);
            rows.push_back(row);
        }
        return rows;
    }

    // The rows under new ids and another computer, written to a bulk file and loaded; returns the seconds.
    double bulkLoad(const std::vector<EventRow>& rows, int computerId)
    {
        const std::int64_t firstId =
            std::stoll(shipped.query("SELECT IFNULL(MAX(eventId), 0) + 1000000000 FROM events").substr(0));
        const auto start = std::chrono::steady_clock::now();
        dbc::BulkLoadFile file(*catalogue, configuration.get());
        file.write([&](dbc::SqlBulkSerializer* serializer) {
            std::int64_t id = firstId;
            for (const EventRow& row : rows)
            {
                serializer->writeInt(id++, 8, false);
                serializer->writeInt(computerId, 4, false);
                serializer->setDateTime(utils::TimePoint(std::chrono::seconds(row.columns[2].value_or(0))), 0);
                serializer->writeDateTime(false);
                serializer->writeInt(row.columns[3].value_or(0), 1, false);
                const std::array<std::pair<std::size_t, std::uint32_t>, 7> rest = {
                    {{4, 2}, {5, 4}, {6, 4}, {7, 1}, {8, 4}, {9, 8}, {10, 8}}};
                for (const auto& [column, width] : rest)
                {
                    if (row.columns[column])
                        serializer->writeInt(*row.columns[column], width, true);
                    else
                        serializer->writeNull(width == 8 ? dbc::BulkColumnType_Int64 : dbc::BulkColumnType_Int32);
                }
                serializer->endRow();
            }
            return true;
        });
        file.loadIntoTable(direct.get(), "events", kEventColumns);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    vqtest::TempDir dir;
    vqtest::RecordingReporter log{Error};
    vqtest::ShippedDataAccess shipped;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::ConnectionManager> connections;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::NullModuleInfoCache moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
    dbc::my_sql::DriverImpl driver;
    dbc::ConnectionPtr direct;
};

void BM_WriterStoresMixedUpload(benchmark::State& state)
{
    if (!std::getenv("VQ_TEST_MYSQL_HOST"))
    {
        state.SkipWithError("Set VQ_TEST_MYSQL_HOST/PORT/USER/PASSWORD to run the database benchmarks");
        return;
    }
    const std::int64_t count = eventCount();
    std::unique_ptr<BenchContext> context;
    try
    {
        context = std::make_unique<BenchContext>();
    }
    catch (const std::exception& e)
    {
        state.SkipWithError(e.what());
        return;
    }
    int run = 0;
    double writerSeconds = 0;
    double bulkSeconds = 0;
    std::int64_t storedRows = 0;
    for (auto _ : state)
    {
        ++run;
        state.PauseTiming();
        const auto upload = vqtest::makeWriterMixedEvents("bench" + std::to_string(run), count);
        state.ResumeTiming();
        const int writerComputer = 8000 + 2 * run;
        const double writer = context->storeThroughWriter(upload, writerComputer);
        state.PauseTiming();
        auto rows = context->storedRows(writerComputer);
        storedRows = static_cast<std::int64_t>(rows.size());
        if (rows.empty())
            rows = BenchContext::rowsOfEvents(upload, writerComputer);
        state.ResumeTiming();
        const double bulk = context->bulkLoad(rows, writerComputer + 1);
        state.SetIterationTime(writer);
        writerSeconds += writer;
        bulkSeconds += bulk;
        state.counters["bulk_rows"] = static_cast<double>(rows.size());
    }
    if (run == 0 || writerSeconds <= 0 || bulkSeconds <= 0)
        return;
    const double writerRate = static_cast<double>(count) * run / writerSeconds;
    const double bulkRate = static_cast<double>(state.counters["bulk_rows"]) * run / bulkSeconds;
    state.counters["events"] = static_cast<double>(count);
    state.counters["stored_rows"] = static_cast<double>(storedRows);
    state.counters["writer_events_per_s"] = writerRate;
    state.counters["bulk_rows_per_s"] = bulkRate;
    // How much of the raw load's speed the writer keeps: 1 would be a writer as fast as the bare load.
    state.counters["writer_to_bulk_ratio"] = writerRate / bulkRate;
    if (storedRows == 0)
        state.SetLabel("the writer stored no event row: the bulk load used rows made from the events");
}

BENCHMARK(BM_WriterStoresMixedUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace writer_store_bench
