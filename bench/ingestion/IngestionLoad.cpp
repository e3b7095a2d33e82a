// The ingestion benchmark, run by hand (never in CI): the real server on a fresh database of the test MariaDB,
// loaded with rules, receives mixed bundles over TLS from simulated computers for a while. It prints the
// admitted and stored event rates, the alarm rate, the admission latency, the server's memory, and the raw
// bulk-load rate of the same event rows into the same MariaDB.
//
//   export VQ_TEST_MYSQL_HOST=... VQ_TEST_MYSQL_PORT=...   # the MariaDB to use, as for the tests
//   build/test/bench/bench_ingestion_load --computers 50 --events 10000 --seconds 60 --rules 100
//   # the release server is the default (build/release/bin/VqServer, as scripts/run builds it, or under
//   # VQ_RELEASE_BUILD_DIR); another one with --server, e.g. --server build/test/bin/VqServer.
//   # on two cores: the server pinned with --server-cpus, the database with --database-pid (a private
//   # MariaDB only: pinning a shared one slows everybody down; it takes the server's processors unless
//   # --database-cpus names others, and stays where it runs when neither is given), or both under taskset:
//   taskset -c 0,1 build/test/bench/bench_ingestion_load --server-cpus 0,1 ...
//   # with the MariaDB's performance schema on (mariadb_start DIR "" ... --performance-schema=ON) it also
//   # prints how often each statement ran per 1,000 stored events (the schema costs the database some time).
//   # --bulk-streams N adds a raw bulk load by N clients at once, in blocks of one bundle's rows: what the
//   # database stores with several writers, the figure to hold the stored rate against on many cores. A list
//   # (--bulk-streams 4,8,12) loads once for each and names the best; --single-stream 0 leaves out the load by
//   # one client, the slowest of them.
//   # The run and each raw load start once InnoDB has written back the pages of what came before (its
//   # checkpoint age low, within --checkpoint-wait seconds): a load that starts with the redo log nearly full
//   # of the run's rows waits for page flushing, and measures that rather than the database's rate.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>

#include "bench/support/LoadCommandLine.h"
#include "bench/support/LoadFigures.h"
#include "bench/support/ServerUnderLoad.h"
#include "db/access/DataAreas.h"
#include "db/access/GroupRecords.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/RulesContentRecords.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/JoinOnExit.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchload::percentile;
using Row = benchload::FigureRow;

// The wait of a computer after a refused upload, before it sends again: the first and the longest.
constexpr std::chrono::milliseconds kFirstBackOff{200};
constexpr std::chrono::milliseconds kLongestBackOff{3200};

struct Options : benchload::LoadOptions
{
    int computers = 50;
    int events = 10000;
    int seconds = 60;
    int rules = 100;
    // Seconds after which the server's memory counts as warmed up.
    int warmUp = 10;
    // Seconds at most to wait, after the run, for the rows of the admitted bundles.
    int drain = 120;
    // Concurrent LOAD DATA streams for the further raw bulk loads, one load for each count, which show what
    // the database stores with several writers at once; counts below two are left out.
    std::vector<int> bulkStreams;
    // The raw load by one client; the longest of them (minutes on many cores), and left out with --single-stream 0.
    bool singleStream = true;
    // Seconds at most to wait, before the run and before each raw load, for InnoDB's checkpoint to catch up.
    int checkpointWait = 120;
};

std::vector<int> streamCounts(const std::string& value)
{
    std::vector<int> counts;
    std::istringstream list(value);
    std::string item;
    while (std::getline(list, item, ','))
    {
        const int count = std::stoi(item);
        if (count >= 2)
            counts.push_back(count);
    }
    return counts;
}

Options parse(int argc, char** argv)
{
    Options options;
    benchload::parseLoadOptions(argc, argv, options, [&options](const std::string& name, const std::string& value) {
        if (name == "--computers")
            options.computers = std::stoi(value);
        else if (name == "--events")
            options.events = std::stoi(value);
        else if (name == "--seconds")
            options.seconds = std::stoi(value);
        else if (name == "--rules")
            options.rules = std::stoi(value);
        else if (name == "--warm-up")
            options.warmUp = std::stoi(value);
        else if (name == "--drain")
            options.drain = std::stoi(value);
        else if (name == "--bulk-streams")
            options.bulkStreams = streamCounts(value);
        else if (name == "--single-stream")
            options.singleStream = value != "0";
        else if (name == "--checkpoint-wait")
            options.checkpointWait = std::stoi(value);
        else
            return false;
        return true;
    });
    benchload::requireServer(options);
    return options;
}

std::string shell(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    return output;
}

std::string imageRule(int index)
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>bench {0}</name>"
                       "<category>Test</category><severity>60</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" "
                       "value=\"rule{0}.exe\"/></process></definition><actions><action name=\"TriggerDetection\"/>"
                       "</actions></rule>",
                       index);
}

void storeRules(vqtest::ShippedDataAccess& data, int count)
{
    da::DataAreas access = data.create();
    for (int i = 0; i < count; ++i)
    {
        da::RuleToStore rule;
        const std::string number = std::to_string(i);
        rule.name = u"bench rule " + std::u16string(number.begin(), number.end());
        rule.message = u"message";
        rule.category = u"Test";
        rule.guid = boost::uuids::random_generator()();
        rule.actions = 0x1;
        rule.accessGroupUuid = da::rootGroupUuid;
        const int id = access.area<da::IRulesEditingData>()
                           ->updateRuleByGuid(rule, imageRule(i), true, {1}, da::RuleFlags(8), false, nullptr, 1200u)
                           .ruleId;
        if (!access.area<da::IRulesEditingData>()->markRuleWithEnabled(id, true, nullptr))
            throw std::runtime_error("cannot enable a stored rule");
    }
}

// A mixed bundle of about `events` events: processes that start (one in fifty under an image a rule names)
// and then create files, write registry values and end.
std::string mixedBundle(std::uint32_t firstPid, int events, int rules, std::int64_t now, std::mt19937& random)
{
    vqtest::BundleBuilder bundle;
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    const std::uint32_t files = bundle.addPath(1, "\\Users\\bench\\Documents");
    std::vector<std::uint32_t> filePaths;
    for (int i = 0; i < 64; ++i)
        filePaths.push_back(bundle.addPath(files, fmt::format("\\file{}.txt", i)));
    const std::uint32_t registry = bundle.addPath(1, "\\Registry\\Machine\\Software\\Bench");
    std::vector<std::uint32_t> images;
    for (int i = 0; i < 32; ++i)
        images.push_back(bundle.addPath(folder, fmt::format("\\tool{}.exe", i)));
    std::vector<std::uint32_t> ruleImages;
    for (int i = 0; i < std::max(rules, 1); ++i)
        ruleImages.push_back(bundle.addPath(folder, fmt::format("\\rule{}.exe", i)));

    // Twenty events per process: its start, twelve file creations, six registry writes, its end.
    constexpr int kPerProcess = 20;
    const int processes = std::max(1, events / kPerProcess);
    bundle.timestamp(now - 30);
    for (int p = 0; p < processes; ++p)
    {
        const std::uint32_t pid = firstPid + static_cast<std::uint32_t>(p);
        const std::uint32_t image =
            random() % 50 == 0 ? ruleImages[random() % ruleImages.size()] : images[random() % images.size()];
        bundle.timestamp(now - 30).process(pid, image, now - 30).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
        for (int f = 0; f < 12; ++f)
        {
            const std::uint32_t path = filePaths[random() % filePaths.size()];
            bundle.record([path](pbEvents::Event& e) {
                e.mutable_fileiocreate()->set_opcode(64);
                e.mutable_fileiocreate()->set_pathid(path);
            });
        }
        for (int r = 0; r < 6; ++r)
            bundle.record([registry](pbEvents::Event& e) {
                e.mutable_registry()->set_opcode(32);
                e.mutable_registry()->set_pathid(registry);
            });
        bundle.record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });
    }
    return bundle.bytes();
}

struct Counters
{
    std::mutex mutex;
    std::vector<double> latenciesMs;
    std::int64_t admittedEvents = 0;
    std::int64_t admittedBundles = 0;
    std::int64_t refused = 0;
    std::int64_t failed = 0;
    // When the first upload was refused: the backlog had reached its bound.
    std::optional<std::chrono::steady_clock::time_point> firstRefusal;
};

std::int64_t number(const vqtest::ShippedDataAccess& data, const std::string& sql)
{
    const std::string text = data.query(sql);
    return text.empty() ? 0 : std::stoll(text);
}

// The database's own counters of what it was asked to do: statements by kind, round trips, row writes,
// rows read, row lock waits, and what its writes cost InnoDB (redo bytes, pages flushed, waits for the log
// buffer and for a free page). Server-wide, so they describe the benchmark only on a private MariaDB.
std::map<std::string, double> databaseCounters(const vqtest::ShippedDataAccess& data)
{
    return benchload::statusCounters(data.query(
        "SHOW GLOBAL STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_execute', 'Com_select', 'Com_insert', "
        "'Com_update', 'Com_load', 'Com_commit', 'Com_stmt_prepare', 'Handler_write', 'Handler_update', "
        "'Innodb_row_lock_waits', 'Innodb_os_log_written', 'Innodb_buffer_pool_pages_flushed', 'Innodb_log_waits', "
        "'Innodb_buffer_pool_wait_free', 'Innodb_row_lock_time', 'Innodb_rows_read', 'Handler_read_next', "
        "'Handler_read_rnd_next')"));
}

struct CheckpointWait
{
    double seconds = 0;
    // The checkpoint age when the wait ended, in percent of the largest InnoDB allows.
    double agePercent = 0;

    std::string text() const
    {
        return fmt::format("started after {:.0f} s of checkpoint, at {:.0f} % of the largest checkpoint age", seconds,
                           agePercent);
    }
};

// Waits until InnoDB's checkpoint age is below a tenth of its largest, at most `bound`: the pages of the rows
// written before are then mostly back on disk, and what follows does not pay for flushing them. Server-wide,
// as the counters above.
CheckpointWait waitForCheckpoint(const vqtest::ShippedDataAccess& data, std::chrono::seconds bound)
{
    const auto begin = Clock::now();
    const auto age = [&data](const char* name) {
        std::istringstream row(data.query(fmt::format("SHOW GLOBAL STATUS LIKE '{}'", name)));
        std::string variable;
        double value = 0;
        row >> variable >> value;
        return value;
    };
    const double largest = age("Innodb_checkpoint_max_age");
    double current = age("Innodb_checkpoint_age");
    while (largest > 0 && current > largest / 10 && Clock::now() - begin < bound)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        current = age("Innodb_checkpoint_age");
    }
    return {std::chrono::duration<double>(Clock::now() - begin).count(), largest > 0 ? 100 * current / largest : 0};
}

// With the database's performance schema on (a private MariaDB started with --performance-schema=ON): how
// often each statement ran so far, or with `time` the milliseconds the database spent in it, text statements
// by digest and prepared ones by their text, from the server's open sessions (a session that ended meanwhile
// takes its prepared statements' figures with it). Empty when the schema is off.
std::map<std::string, double> statementFigures(const vqtest::ShippedDataAccess& data, bool time)
{
    std::map<std::string, double> figures;
    if (number(data, "SELECT @@performance_schema") == 0)
        return figures;
    const auto add = [&](const std::string& kind, const std::string& sql) {
        std::istringstream rows(data.query(sql));
        std::string line;
        while (std::getline(rows, line))
        {
            const auto tab = line.rfind('\t');
            if (tab != std::string::npos)
                figures[kind + line.substr(0, tab)] += std::stod(line.substr(tab + 1));
        }
    };
    // The timers count picoseconds.
    add("", fmt::format("SELECT LEFT(REPLACE(DIGEST_TEXT, '\\n', ' '), 80), {} FROM "
                        "performance_schema.events_statements_summary_by_digest WHERE SCHEMA_NAME = DATABASE()",
                        time ? "SUM_TIMER_WAIT / 1e9" : "COUNT_STAR"));
    add("prepared ", fmt::format("SELECT LEFT(REPLACE(SQL_TEXT, '\\n', ' '), 80), {} FROM "
                                 "performance_schema.prepared_statements_instances GROUP BY 1",
                                 time ? "SUM(SUM_TIMER_EXECUTE) / 1e9" : "SUM(COUNT_EXECUTE)"));
    return figures;
}

// The twenty statements with the largest growth between two readings of statementFigures, scaled.
std::string topStatements(const std::map<std::string, double>& atStart, const std::map<std::string, double>& atEnd,
                          double scale)
{
    if (atEnd.empty())
        return "not measured (the database's performance schema is off)";
    std::vector<std::pair<double, std::string>> top;
    for (const auto& [text, value] : atEnd)
    {
        const auto before = atStart.find(text);
        top.emplace_back(value - (before != atStart.end() ? before->second : 0), text);
    }
    std::sort(top.begin(), top.end(), std::greater<>());
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(top.size(), 20); ++i)
        text += fmt::format("{}{:.2f} {}", text.empty() ? "" : "; ", top[i].first * scale, top[i].second);
    return text;
}

struct BulkLoad
{
    double rate = 0;
    std::int64_t rows = 0;
    // The database's processor time for the load, when its process is known: what the same rows cost it
    // with no server in front, by one client or by several at once.
    std::optional<double> databaseSeconds;
    // Redo bytes InnoDB wrote for the load, and the seconds waited for its checkpoint before it.
    double redoBytes = 0;
    CheckpointWait checkpoint;
    int streams = 1;
};

// Loads the event rows the server stored into a copy of the table with LOAD DATA; rows per second. With
// `streams` of two or more, the rows go in blocks of `blockRows` consecutive ids, as the writers' loads
// take them, and that many clients load their blocks at once (block k to client k mod streams).
BulkLoad bulkLoadRate(const vqtest::ShippedDataAccess& data, const fs::path& folder, int streams, int blockRows,
                      const std::string& databasePid, std::chrono::seconds checkpointWait)
{
    const auto& server = vqtest::MariaDbServer::fromEnvironment();
    const std::string client =
        fmt::format("mariadb --no-defaults -h 127.0.0.1 -P {} -u{} -p'{}' --local-infile=1 -N -B {}", server.port,
                    server.user, server.password, data.database().name());
    const fs::path file = folder / "events.tsv";
    BulkLoad load;
    load.streams = std::max(streams, 1);
    if (!fs::exists(file))
    {
        // The batch client writes NULL for a null column; LOAD DATA reads \N. In key order, the blocks below
        // are runs of consecutive ids.
        shell(client + " -e 'SELECT * FROM events ORDER BY eventId' > '" + file.string() +
              "' && sed -i -e 's/\\tNULL\\b/\\t\\\\N/g' -e 's/^NULL\\t/\\\\N\\t/' '" + file.string() + "'");
    }
    load.rows = std::stoll("0" + shell("wc -l < '" + file.string() + "'"));
    std::vector<std::string> statements(static_cast<std::size_t>(std::max(streams, 1)));
    if (streams < 2)
        statements[0] = "LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE events_bulk_load";
    else
    {
        const fs::path blocks = folder / "blocks";
        fs::remove_all(blocks);
        fs::create_directories(blocks);
        shell(fmt::format("split -d -a 6 -l {} '{}' '{}/'", std::max(blockRows, 1), file.string(), blocks.string()));
        std::vector<fs::path> names;
        for (const auto& entry : fs::directory_iterator(blocks))
            names.push_back(entry.path());
        std::sort(names.begin(), names.end());
        for (std::size_t k = 0; k < names.size(); ++k)
            statements[k % statements.size()] +=
                "LOAD DATA LOCAL INFILE '" + names[k].string() + "' INTO TABLE events_bulk_load; ";
    }
    data.query("DROP TABLE IF EXISTS events_bulk_load; CREATE TABLE events_bulk_load LIKE events");
    load.checkpoint = waitForCheckpoint(data, checkpointWait);
    const double redoAtStart = databaseCounters(data)["Innodb_os_log_written"];
    const auto databaseCpu = [&databasePid] {
        return databasePid.empty() ? 0.0 : benchload::processorSeconds(static_cast<pid_t>(std::stoi(databasePid)));
    };
    const double databaseCpuAtStart = databaseCpu();
    const auto start = Clock::now();
    {
        std::vector<std::jthread> clients;
        for (const std::string& statement : statements)
            clients.emplace_back([&client, statement] { shell(client + " -e \"" + statement + "\""); });
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!databasePid.empty())
        load.databaseSeconds = databaseCpu() - databaseCpuAtStart;
    load.redoBytes = databaseCounters(data)["Innodb_os_log_written"] - redoAtStart;
    const std::int64_t loaded = number(data, "SELECT COUNT(*) FROM events_bulk_load");
    if (loaded != load.rows)
        std::cerr << "bulk load: " << loaded << " of " << load.rows << " rows loaded\n";
    load.rate = seconds > 0 ? static_cast<double>(loaded) / seconds : 0;
    return load;
}

int run(const Options& options)
{
    vqtest::TempDir dir("vq-bench-ingestion");
    vqtest::ShippedDataAccess data("bench_ingest");
    fs::create_directories(dir.path() / "certificates");
    httptest::TestCertificates certificates(dir.path() / "certificates");
    storeRules(data, options.rules);
    const std::string databaseCpus = benchload::databaseCpusFor(options.databaseCpus, options.serverCpus);
    if (!options.databasePid.empty() && !databaseCpus.empty())
        benchload::pinProcess(options.databasePid, databaseCpus);

    const std::uint16_t port = vqtest::freeLocalPort();
    std::vector<std::string> settings = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                         "VQ_Server_LogToFile=0",
                                         "VQ_Server_LoggingLevel=1",
                                         "VQ_Server_TalisoUsers=false",
                                         "VQ_Server_TalisoGroups=false",
                                         "VQ_Server_TalisoLogs=false",
                                         "VQ_Server_useUnsecureConnection=1",
                                         "VQ_Server_PortForWeb=0",
                                         "VQ_Server_PortForSecureWeb=0",
                                         "VQ_Server_PortForAgents=" + std::to_string(port),
                                         "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
                                         "VQ_Server_CertificatePasswordForAgents=secret",
                                         "VQ_Server_ConnectionBufferMaxSize=268435456"};
    const auto& mariadb = vqtest::MariaDbServer::fromEnvironment();
    for (const std::string& entry : std::vector<std::string>{
             "VQ_Database_DBMS=MySQL", "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(mariadb.port),
             "VQ_MySql_Database=" + data.database().name(), "VQ_MySql_User=" + mariadb.user,
             "VQ_MySql_Password=" + mariadb.password})
        settings.push_back(entry);
    // The offline reputation cloud: a benchmark measures the server, not the reach of the cloud service.
    benchload::ServerUnderLoad server(options.server, {"--wait", "100000", "--mockCloud"}, settings,
                                      dir.path() / "server.log", options.serverCpus);
    if (!server.waitFor("Data server has started", std::chrono::seconds(300)))
        throw std::runtime_error("the server did not start; see " + (dir.path() / "server.log").string());
    const long rssAtStart = benchload::residentKiB(server.pid());
    std::cout << fmt::format("server pid {} on port {}, {} computers, {} events per bundle, {} s, {} rules\n",
                             server.pid(), port, options.computers, options.events, options.seconds, options.rules)
              << std::flush;

    for (int c = 0; c < options.computers; ++c)
        shell(fmt::format("curl -sk --max-time 1 -o /dev/null -X POST --data "
                          "'{{\"ping\":{{\"major\":4,\"minor\":2,\"build\":100}}}}' "
                          "https://127.0.0.1:{}/CONTROL/STATUS/bench-{} > /dev/null 2>&1 &",
                          port, c));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    Counters counters;
    std::atomic<bool> stop{false};
    const double serverCpuAtStart = benchload::processorSeconds(server.pid());
    const double databaseCpuAtStart =
        options.databasePid.empty() ? 0
                                    : benchload::processorSeconds(static_cast<pid_t>(std::stoi(options.databasePid)));
    const CheckpointWait runCheckpoint = waitForCheckpoint(data, std::chrono::seconds(options.checkpointWait));
    const double loadAtStart = benchload::loadAverage();
    const benchload::MachineTime machineAtStart = benchload::machineTime();
    const std::map<std::string, double> countersAtStart = databaseCounters(data);
    const std::map<std::string, double> statementsAtStart = statementFigures(data, false);
    const std::map<std::string, double> statementTimesAtStart = statementFigures(data, true);
    const auto start = Clock::now();
    std::vector<std::thread> computers;
    // A failure while the computers send (a query of the database that fails) stops and joins them before it
    // leaves the run.
    const vqtest::JoinOnExit joinOnExit{stop, computers};
    for (int c = 0; c < options.computers; ++c)
        computers.emplace_back([&, c] {
            std::mt19937 random(static_cast<std::uint32_t>(c));
            std::uint32_t nextPid = 1000;
            // A refused bundle is sent again, as an agent keeps it: the computer does not make a new one.
            std::string request;
            // After a refusal the computer waits before it sends again, twice as long after each refusal in a
            // row up to a few seconds, as agents back off from a busy server; an admission resets the wait.
            std::chrono::milliseconds backOff = kFirstBackOff;
            while (!stop)
            {
                if (request.empty())
                {
                    const std::string body =
                        mixedBundle(nextPid, options.events, options.rules, std::time(nullptr), random);
                    nextPid += static_cast<std::uint32_t>(options.events);
                    request = fmt::format("PUT /EVENTS/V2/bench-{} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Connection: close\r\nContent-Length: {}\r\n\r\n",
                                          c, body.size()) +
                              body;
                }
                const auto sent = Clock::now();
                const int status = httptest::roundTrip(port, request, true).status();
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
                {
                    std::lock_guard lock(counters.mutex);
                    if (status == 200)
                    {
                        counters.latenciesMs.push_back(ms);
                        counters.admittedEvents += options.events / 20 * 20;
                        ++counters.admittedBundles;
                    }
                    else if (status == 503)
                    {
                        ++counters.refused;
                        if (!counters.firstRefusal)
                            counters.firstRefusal = Clock::now();
                    }
                    else
                        ++counters.failed;
                }
                if (status != 503)
                    request.clear();
                if (status == 200)
                {
                    backOff = kFirstBackOff;
                    continue;
                }
                // A refused computer backs off on its own: the others go on sending.
                std::this_thread::sleep_for(backOff);
                backOff = std::min(backOff * 2, kLongestBackOff);
            }
        });

    // RSS each second from the warm-up on. It rises and falls with the cycles in flight and the backlog
    // admitted; growth shows as a higher peak in the second half of the samples than in the first.
    std::vector<long> rssSamples;
    while (Clock::now() - start < std::chrono::seconds(options.seconds))
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (Clock::now() - start >= std::chrono::seconds(options.warmUp))
            rssSamples.push_back(benchload::residentKiB(server.pid()));
    }
    const long rssAfterWarmUp = rssSamples.empty() ? 0 : rssSamples.front();
    const auto half = rssSamples.begin() + static_cast<std::ptrdiff_t>(rssSamples.size() / 2);
    const long rssLowest = rssSamples.empty() ? 0 : *std::min_element(rssSamples.begin(), rssSamples.end());
    const long rssFirstPeak = half == rssSamples.begin() ? 0 : *std::max_element(rssSamples.begin(), half);
    const long rssSecondPeak = half == rssSamples.end() ? 0 : *std::max_element(half, rssSamples.end());
    std::string rssSeries;
    for (const long rss : rssSamples)
        rssSeries += fmt::format("{}{}", rssSeries.empty() ? "" : " ", rss / 1024);
    stop = true;
    // The window ends before the counts: a count reads the rows committed when it starts, and on a busy
    // database it may take minutes to finish.
    const auto windowEnd = Clock::now();
    const double window = std::chrono::duration<double>(windowEnd - start).count();
    const double stolen = benchload::stolenPercent(machineAtStart, benchload::machineTime());
    const long rssAtEnd = benchload::residentKiB(server.pid());
    const double serverCpu = benchload::processorSeconds(server.pid()) - serverCpuAtStart;
    const double databaseCpu =
        options.databasePid.empty()
            ? 0
            : benchload::processorSeconds(static_cast<pid_t>(std::stoi(options.databasePid))) - databaseCpuAtStart;
    const std::map<std::string, double> countersAtEnd = databaseCounters(data);
    const std::map<std::string, double> statementsAtEnd = statementFigures(data, false);
    const std::map<std::string, double> statementTimesAtEnd = statementFigures(data, true);
    const std::int64_t storedInWindow = number(data, "SELECT COUNT(*) FROM events");
    const std::int64_t alarmsInWindow = number(data, "SELECT COUNT(*) FROM alarms");
    for (std::thread& computer : computers)
        computer.join();

    const double loadAtEnd = benchload::loadAverage();
    std::cerr << fmt::format("the run is over: {} rows stored in {:.1f} s; waiting for the admitted rows\n"
                             "server RSS each second from the warm-up on (MiB): {}\n",
                             storedInWindow, window, rssSeries);

    // The rows still to come: wait until the largest event id stops moving, or the drain's bound. A count of
    // the whole table each second would scan millions of index entries on the two cores being measured, and
    // slow down the very drain it times; the largest id is one look-up. Every load takes a new block of ids
    // above those taken before, so the id moves with each load but one that started before a larger block's
    // load and ended after it; its rows are in the exact count that follows.
    const auto drainStart = Clock::now();
    const char* const largestId = "SELECT IFNULL(MAX(eventId), 0) FROM events";
    std::int64_t largest = number(data, largestId);
    auto lastChange = drainStart;
    for (int still = 0; still < 15 && Clock::now() - drainStart < std::chrono::seconds(options.drain);)
    {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::int64_t now = number(data, largestId);
        if (now != largest)
            lastChange = Clock::now();
        still = now == largest ? still + 1 : 0;
        largest = now;
    }
    // The drain runs from the end of the window, through the counts and the uploads still on their way (on a
    // busy database those take a minute), to the last new row, not to the quiet seconds that show it.
    const double drainSeconds = std::chrono::duration<double>(lastChange - windowEnd).count();
    const double total = std::chrono::duration<double>(lastChange - start).count();
    const double serverCpuTotal = benchload::processorSeconds(server.pid()) - serverCpuAtStart;
    const double databaseCpuTotal =
        options.databasePid.empty()
            ? 0
            : benchload::processorSeconds(static_cast<pid_t>(std::stoi(options.databasePid))) - databaseCpuAtStart;
    const std::int64_t stored = number(data, "SELECT COUNT(*) FROM events");
    const std::int64_t alarms = number(data, "SELECT COUNT(*) FROM alarms");
    const long rssAfterDrain = benchload::residentKiB(server.pid());

    // The bulk load runs on a quiet database.
    // Ends the server at once: a queue of admitted bundles would hold a graceful stop up.
    server.stop(SIGKILL);
    // Uploads that got neither an answer of admission nor a 503 mean a server that stopped answering or
    // ended: its log outlives the run's folder, which is removed with the run.
    if (counters.failed > 0)
    {
        const fs::path kept = fs::temp_directory_path() / fmt::format("vq-bench-ingestion-server-{}.log", ::getpid());
        std::error_code error;
        fs::copy_file(dir.path() / "server.log", kept, fs::copy_options::overwrite_existing, error);
        std::cerr << fmt::format("{} uploads failed; the server's log: {}\n", counters.failed,
                                 error ? "not kept (" + error.message() + ")" : kept.string());
    }
    const std::chrono::seconds checkpointWait(options.checkpointWait);
    const BulkLoad bulk = options.singleStream
                              ? bulkLoadRate(data, dir.path(), 1, options.events, options.databasePid, checkpointWait)
                              : BulkLoad{};
    const double bulkRate = bulk.rate;
    const std::int64_t bulkRows = bulk.rows;
    std::vector<BulkLoad> parallel;
    for (const int streams : options.bulkStreams)
        parallel.push_back(
            bulkLoadRate(data, dir.path(), streams, options.events, options.databasePid, checkpointWait));
    const auto bulkDatabaseTime = [](const BulkLoad& load) {
        std::string text = load.databaseSeconds && load.rows > 0
                               ? fmt::format("; database {:.1f} ms per 1,000 rows",
                                             *load.databaseSeconds * 1e6 / static_cast<double>(load.rows))
                               : std::string();
        if (load.rows > 0)
            text += fmt::format("; redo {:.0f} bytes a row", load.redoBytes / static_cast<double>(load.rows));
        return text + "; " + load.checkpoint.text();
    };

    const double storedRate = static_cast<double>(storedInWindow) / window;
    const double perThousand = storedInWindow > 0 ? 1e6 / static_cast<double>(storedInWindow) : 0;
    const double perThousandTotal = stored > 0 ? 1e6 / static_cast<double>(stored) : 0;
    const auto cpuFigures = [&](double serverSeconds, double databaseSeconds, double scale) {
        std::string text =
            fmt::format("server {:.1f} s ({:.1f} ms per 1,000 stored events)", serverSeconds, serverSeconds * scale);
        text += options.databasePid.empty() ? std::string(", database not measured (--database-pid)")
                                            : fmt::format(", database {:.1f} s ({:.1f} ms per 1,000)", databaseSeconds,
                                                          databaseSeconds * scale);
        return text;
    };
    std::vector<Row> rows = {
        {"server",
         fmt::format("{} (cpus {})", options.server, options.serverCpus.empty() ? "any" : options.serverCpus)},
        {"database", options.databasePid.empty() ? std::string("not measured (--database-pid)")
                                                 : fmt::format("pid {} (cpus {})", options.databasePid,
                                                               databaseCpus.empty() ? "any" : databaseCpus)},
        {"load", fmt::format("{} computers, {}-event bundles, {} rules, {} s; {}", options.computers, options.events,
                             options.rules, options.seconds, runCheckpoint.text())},
        {"bundles admitted", fmt::format("{} ({} refused with 503, {} failed)", counters.admittedBundles,
                                         counters.refused, counters.failed)},
        {"events/s admitted", fmt::format("{:.0f}", static_cast<double>(counters.admittedEvents) / window)},
        {"events/s stored in the run", fmt::format("{:.0f} ({} rows in {:.1f} s)", storedRate, storedInWindow, window)},
        {"events/s stored over run + drain",
         fmt::format("{:.0f} ({} rows in {:.1f} s; drain {:.1f} s)", static_cast<double>(stored) / total, stored, total,
                     drainSeconds)},
        {"raw bulk load, same rows",
         !options.singleStream
             ? std::string("not run (--single-stream 0)")
             : fmt::format("{:.0f} rows/s (LOAD DATA of {} rows); ratio to the stored rate {:.2f}{}", bulkRate,
                           bulkRows, storedRate > 0 ? bulkRate / storedRate : 0.0, bulkDatabaseTime(bulk))},
        {"processor time, run", cpuFigures(serverCpu, databaseCpu, perThousand)},
        {"processor time, run + drain", cpuFigures(serverCpuTotal, databaseCpuTotal, perThousandTotal)},
        {"database work per 1,000 stored, run",
         [&] {
             std::string text;
             for (const auto& [name, value] : countersAtEnd)
             {
                 const auto before = countersAtStart.find(name);
                 const double delta = value - (before != countersAtStart.end() ? before->second : 0);
                 text += fmt::format("{}{} {:.1f}", text.empty() ? "" : ", ", name, delta * perThousand / 1000);
             }
             return text;
         }()},
        {"statements per 1,000 stored, run", topStatements(statementsAtStart, statementsAtEnd, perThousand / 1000)},
        {"database ms per 1,000 stored, by statement, run",
         topStatements(statementTimesAtStart, statementTimesAtEnd, perThousand / 1000)},
        {"alarms", fmt::format("{} in the run ({:.1f}/s), {} after the drain", alarmsInWindow,
                               static_cast<double>(alarmsInWindow) / window, alarms)},
        {"admission latency", fmt::format("p50 {:.1f} ms, p99 {:.1f} ms", percentile(counters.latenciesMs, 0.5),
                                          percentile(counters.latenciesMs, 0.99))},
        {"server RSS",
         fmt::format("{} MiB at start, {} MiB after {} s, {} MiB at the end, {} MiB after the drain", rssAtStart / 1024,
                     rssAfterWarmUp / 1024, options.warmUp, rssAtEnd / 1024, rssAfterDrain / 1024)},
        {"server RSS from the warm-up to the end",
         fmt::format("lowest {} MiB; highest {} MiB in the first half, {} MiB in the second ({:+.0f} %); sampled each "
                     "second; backlog full (first 503) after {}",
                     rssLowest / 1024, rssFirstPeak / 1024, rssSecondPeak / 1024,
                     rssFirstPeak > 0
                         ? 100.0 * static_cast<double>(rssSecondPeak - rssFirstPeak) / static_cast<double>(rssFirstPeak)
                         : 0.0,
                     counters.firstRefusal
                         ? fmt::format("{:.1f} s",
                                       std::chrono::duration<double>(*counters.firstRefusal - start).count())
                         : std::string("never"))},
        {"load average (1 min)",
         fmt::format("{:.1f} at the start, {:.1f} at the end of the run", loadAtStart, loadAtEnd)},
        {"processor time stolen by the host", fmt::format("{:.1f} % of the machine's, in the run", stolen)},
    };
    std::vector<Row> parallelRows;
    const BulkLoad* best = nullptr;
    for (const BulkLoad& load : parallel)
    {
        parallelRows.push_back(
            {fmt::format("raw bulk load, {} streams", load.streams),
             fmt::format("{:.0f} rows/s ({}-row blocks, as the writers load them); ratio to the stored rate "
                         "{:.2f}{}",
                         load.rate, options.events, storedRate > 0 ? load.rate / storedRate : 0.0,
                         bulkDatabaseTime(load))});
        if (!best || load.rate > best->rate)
            best = &load;
    }
    if (parallel.size() > 1 && best)
        parallelRows.push_back({"raw bulk load, best parallel",
                                fmt::format("{} streams, {:.0f} rows/s; ratio to the stored rate {:.2f}", best->streams,
                                            best->rate, storedRate > 0 ? best->rate / storedRate : 0.0)});
    rows.insert(std::find_if(rows.begin(), rows.end(),
                             [](const Row& row) { return row.figure.rfind("processor time", 0) == 0; }),
                parallelRows.begin(), parallelRows.end());
    benchload::printFigures(rows);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return benchload::runProgram("bench_ingestion_load", [&] { return run(parse(argc, argv)); });
}
