// The slow database link benchmark, run by hand as root (never in CI): the real server on a test host of its
// own, its MariaDB on another behind a link that holds every frame for a while (scripts/testhosts slowlink),
// and computers that upload bundles to the server from its own host for a while. The same run with the
// database on the server's host gives the rate to compare with. For each variant it prints the round trip it
// measured to the database, the admitted and stored event rates, and where the time goes: the statements
// the database received per bundle and per processing cycle (MariaDB's Questions and Com_* counters), and in
// a short sample at the end of the window, which statements they were (MariaDB's general log).
//
//   build/test/bench/bench_hosts_slow_database --round-trips 0,2,10 --seconds 60
//   # 0 is the one-host run; others are round trips in ms with --jitter-percent (10) of jitter each way.
//   # the server: build/release/bin/VqServer by default (or under VQ_RELEASE_BUILD_DIR), another with --server
//   # --computers 16 --processes 10 (each process 14 events: start, 12 file creations, end) --sample-seconds 5
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/support/LoadCommandLine.h"
#include "bench/support/LoadFigures.h"
#include "bench/support/ServerUnderLoad.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/JoinOnExit.h"
#include "support/PrivateMariaDb.h"
#include "support/TempDir.h"
#include "support/TestHosts.h"

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The schema and login of the private MariaDB. The server gets them in its settings, the row count
// at the end reads this schema, and the log sample picks out the server's sessions by this user
// name.
constexpr const char* kDatabase = "vq_slowdb";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-slowdb";
// Must match what bundleOf writes for one process: 1 start + 12 file creations + 1 end = 14. The
// report divides stored rows by it to get bundles, so a change on one side alone skews each
// per-bundle figure.
constexpr int kEventsPerProcess = 14;

// The sample is taken out of the last part of seconds, not added to it. With the defaults one
// variant sends for 60 s and logs statements from second 55 on.
struct Options
{
    std::vector<double> roundTrips = {0, 2, 10};
    double jitterPercent = 10;
    int seconds = 60;
    int computers = 16;
    int processes = 10;
    int sampleSeconds = 5;
    std::string server;
};

Options parse(int argc, char** argv)
{
    Options options;
    // Set before the options are read, so that --server replaces it.
    options.server = benchload::releaseServerPath(VQ_SOURCE_DIR);
    benchload::readOptions(argc, argv, [&options](const std::string& name, const std::string& value) {
        if (name == "--round-trips")
        {
            // The given list replaces the defaults instead of adding to them: "0,5" leaves two
            // variants. An empty item, as in "0,,5", makes std::stod throw.
            options.roundTrips.clear();
            std::istringstream list(value);
            for (std::string item; std::getline(list, item, ',');)
                options.roundTrips.push_back(std::stod(item));
        }
        else if (name == "--jitter-percent")
            options.jitterPercent = std::stod(value);
        else if (name == "--seconds")
            options.seconds = std::stoi(value);
        else if (name == "--computers")
            options.computers = std::stoi(value);
        else if (name == "--processes")
            options.processes = std::stoi(value);
        else if (name == "--sample-seconds")
            options.sampleSeconds = std::stoi(value);
        else if (name == "--server")
            options.server = value;
        else
            return false;
        return true;
    });
    // The sample must be shorter than the window, since runVariant starts it at seconds minus
    // sampleSeconds after the start and needs load before that point.
    if (options.roundTrips.empty() || options.seconds < 5 || options.computers < 1 || options.processes < 1 ||
        options.sampleSeconds < 1 || options.sampleSeconds >= options.seconds)
        throw std::runtime_error("the options leave nothing to measure");
    return options;
}

// A bundle of the given processes, each a start, twelve file creations and an end.
std::string bundleOf(std::uint32_t firstPid, int processes, std::int64_t now)
{
    vqtest::BundleBuilder bundle;
    // addPath returns the id of the new path, which serves as the parent of later paths or is
    // named by the records. The paths are added once per bundle and shared by all its processes.
    const std::uint32_t folder = bundle.addPath(1, "\\Tools");
    const std::uint32_t image = bundle.addPath(folder, "\\tool.exe");
    const std::uint32_t files = bundle.addPath(1, "\\Users\\bench\\Documents");
    std::vector<std::uint32_t> filePaths;
    for (int i = 0; i < 12; ++i)
        filePaths.push_back(bundle.addPath(files, fmt::format("\\file{}.txt", i)));
    for (int p = 0; p < processes; ++p)
    {
        // The pids of a bundle are consecutive. The caller moves firstPid on by the number of
        // processes, so one computer sends 1000 to 1009, then 1010 to 1019, and does not repeat a
        // pid in its next bundle.
        const std::uint32_t pid = firstPid + static_cast<std::uint32_t>(p);
        // Time, process and pid are set on the start record alone; the file creations and the end
        // that follow name none of them. The start lies 30 s before the time given.
        bundle.timestamp(now - 30).process(pid, image, now - 30).pid(pid).record([](pbEvents::Event& e) {
            e.mutable_startprocessrecord()->set_opcode(1);
        });
        for (const std::uint32_t path : filePaths)
            bundle.record([path](pbEvents::Event& e) {
                e.mutable_fileiocreate()->set_opcode(64);
                e.mutable_fileiocreate()->set_pathid(path);
            });
        bundle.record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });
    }
    return bundle.bytes();
}

// Reads a single number from a query's output. No output counts as 0, and std::stoll stops at the
// first character after the digits, so a line end does no harm; text without a number throws.
std::int64_t number(const std::string& text)
{
    return text.empty() ? 0 : std::stoll(text);
}

// These counters run from the start of the database and cover all sessions, this program's few
// statements included. One reading therefore says little: runVariant takes one on each side of the
// window and keeps the difference.
std::map<std::string, double> statusCounters(const vqtest::PrivateMariaDb& database)
{
    return benchload::statusCounters(database.sql(
        "SHOW GLOBAL STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_execute', 'Com_stmt_prepare', "
        "'Com_select', 'Com_insert', 'Com_update', 'Com_delete', 'Com_replace', 'Com_commit', 'Com_begin', "
        "'Com_rollback', 'Com_set_option', 'Com_call_procedure', 'Com_load')"));
}

// A statement's text with its values taken out, so that its runs group together.
std::string shapeOf(std::string text)
{
    // The order of the replacements matters. "VALUES (1,'a'),(2,'b')" becomes "(1,?),(2,?)", then
    // "(?,?),(?,?)", then "(?),(?)" and at last "(?)...", so inserts of two rows or of fifty share
    // a shape. Strings go first so that digits and brackets inside them are gone before the later
    // patterns look. The patterns are static because building a std::regex for each logged line
    // would be slow.
    static const std::regex strings("'([^'\\\\]|\\\\.)*'");
    // The word boundaries leave digits inside names alone: "t1" stays as it is, while "= 15" turns
    // into "= ?".
    static const std::regex numbers("\\b[0-9]+(\\.[0-9]+)?\\b");
    static const std::regex lists("\\((\\s*\\?\\s*,)+\\s*\\?\\s*\\)");
    static const std::regex rows("(\\(\\?\\)\\s*,\\s*)+\\(\\?\\)");
    static const std::regex blanks("\\s+");
    text = std::regex_replace(text, strings, "?");
    text = std::regex_replace(text, numbers, "?");
    text = std::regex_replace(text, lists, "(?)");
    text = std::regex_replace(text, rows, "(?)...");
    text = std::regex_replace(text, blanks, " ");
    // The shortened text is also the key for grouping, so statements that agree in their first 110
    // characters are counted as one shape.
    return text.size() > 110 ? text.substr(0, 110) + "..." : text;
}

// The results of one run. It holds plain values only, because the hosts, the database and the
// server are gone when main prints them.
struct Variant
{
    // Zero or less marks the run with the database on the server's own host, which main uses as
    // the base of comparison.
    double roundTripAsked = 0;
    double roundTripMedian = 0;
    double roundTripMax = 0;
    std::int64_t admittedBundles = 0;
    std::int64_t refused = 0;
    std::int64_t failed = 0;
    std::int64_t storedRows = 0;
    double window = 0;
    // How much each status counter grew during the window, not its absolute value.
    std::map<std::string, double> counters;
    std::vector<std::pair<std::string, std::int64_t>> sample;
    std::int64_t sampleBundles = 0;
    std::int64_t sampleStatements = 0;
    long rssKiB = 0;
};

// Runs one variant from nothing: hosts, database, link, schemas, server, load, readings.
// Destruction goes in reverse order of declaration, so the server goes before the database and the
// directory with its files, and the hosts go last.
Variant runVariant(const Options& options, double roundTrip)
{
    Variant result;
    result.roundTripAsked = roundTrip;
    const bool oneHost = roundTrip <= 0;
    vqtest::TestHosts hosts({"server", "db"});
    vqtest::TempDir dir("vq-bench-slowdb");
    // This program's threads are the computers, on the server's host, and the processes it starts run there.
    hosts.enter("server");
    // On one host the database listens on loopback. Otherwise it is launched on the host "db" and
    // must listen on its other addresses too, since the server reaches it over the link.
    vqtest::PrivateMariaDb database(oneHost ? std::vector<std::string>{} : hosts.launcher("db"),
                                    oneHost ? "127.0.0.1" : "0.0.0.0");
    if (!database.installed() || !database.start())
        throw std::runtime_error("the database did not start: " + database.errorLog());
    // The host part '%' lets the server log in from whichever address the link gives it, and the
    // rights are not limited to one schema.
    database.sql(
        fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'", kUser, kPassword));
    // The delay is applied in each direction, so each gets half. For 10 ms with 10 % jitter, the
    // link holds a frame for 5 ms, give or take 0.5 ms.
    const double oneWay = roundTrip / 2;
    const std::string databaseAddress =
        oneHost ? "127.0.0.1" : hosts.slowLink("server", "db", oneWay, oneWay * options.jitterPercent / 100);
    // A TCP connect takes one round trip, so its duration measures the link as it really is, not
    // as asked. Fewer than 10 answers out of 20 end the run, as the median would mean little.
    const std::vector<double> connects = vqtest::TestHosts::connectTimesMs(databaseAddress, database.port(), 20);
    if (connects.size() < 10)
        throw std::runtime_error("the database does not answer on " + databaseAddress);
    // Taking the middle element as the median and the last as the maximum relies on the times
    // being in ascending order.
    result.roundTripMedian = connects[connects.size() / 2];
    result.roundTripMax = connects.back();

    fs::create_directories(dir.path() / "certificates");
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::uint16_t port = vqtest::freeLocalPort();
    std::vector<std::string> settings = benchload::baseServerSettings(dir.path());
    // The server gets the link's address for its database, so its statements take the delay. The
    // port for agents is the one the computers send to below.
    settings.insert(settings.end(),
                    {"VQ_Server_useUnsecureConnection=1", "VQ_Server_PortForWeb=0", "VQ_Server_PortForSecureWeb=0",
                     "VQ_Server_PortForAgents=" + std::to_string(port),
                     "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
                     "VQ_Server_CertificatePasswordForAgents=secret", "VQ_Database_DBMS=MySQL",
                     "VQ_MySql_Server=tcp://" + databaseAddress + ":" + std::to_string(database.port()),
                     std::string("VQ_MySql_Database=") + kDatabase, std::string("VQ_MySql_User=") + kUser,
                     std::string("VQ_MySql_Password=") + kPassword});
    // Runs with the same settings as the server and before it. It uses the slow link too, but
    // outside the measured window.
    benchload::createSchemas(options.server, settings, dir.path() / "schemas.log");
    benchload::ServerUnderLoad server(options.server, {"--wait", "100000", "--mockCloud"}, settings,
                                      dir.path() / "server.log");
    if (!server.waitFor("Data server has started", std::chrono::seconds(300)))
        throw std::runtime_error("the server did not start");
    // Each computer reports its status once, under the name it uses for its bundles later. The
    // result is not checked. The doubled braces are for fmt and reach curl as single ones.
    for (int c = 0; c < options.computers; ++c)
    {
        std::string ignored;
        httptest::runCommand(fmt::format("curl -sk --max-time 2 -o /dev/null -X POST --data "
                                         "'{{\"ping\":{{\"major\":4,\"minor\":2,\"build\":100}}}}' "
                                         "https://127.0.0.1:{}/CONTROL/STATUS/slowdb-{}",
                                         port, c),
                             ignored);
    }

    // Read after the schemas, the server's start and the status reports, so that their statements
    // drop out of the difference.
    const std::map<std::string, double> countersAtStart = statusCounters(database);
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> admitted{0};
    std::atomic<std::int64_t> refused{0};
    std::atomic<std::int64_t> failed{0};
    const auto start = Clock::now();
    std::vector<std::thread> computers;
    // Declared after the threads and the values they use by reference, so it is destroyed before
    // them if something below throws. A std::thread that is destroyed while still joinable ends
    // the whole program.
    const vqtest::JoinOnExit joinOnExit{stop, computers};
    // Each computer is a thread with one request under way at a time, so the load follows the
    // server's pace: a new bundle is built only after the last one was admitted. The number c is
    // captured by value because the loop goes on changing it.
    for (int c = 0; c < options.computers; ++c)
        computers.emplace_back([&, c] {
            std::uint32_t nextPid = 1000;
            // Empty means that a new bundle is due. After any answer but 200 the text is kept, so
            // the next try sends the same bytes with the same pids and times.
            std::string request;
            std::chrono::milliseconds backOff{50};
            while (!stop)
            {
                if (request.empty())
                {
                    const std::string body = bundleOf(nextPid, options.processes, std::time(nullptr));
                    nextPid += static_cast<std::uint32_t>(options.processes);
                    request = fmt::format("PUT /EVENTS/V2/slowdb-{} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Connection: close\r\nContent-Length: {}\r\n\r\n",
                                          c, body.size()) +
                              body;
                }
                const int status = httptest::roundTrip(port, request, true).status();
                if (status == 200)
                {
                    ++admitted;
                    request.clear();
                    backOff = std::chrono::milliseconds(50);
                    continue;
                }
                // 503 is counted as a refusal and anything else but 200 as a failure. Both count
                // tries, not bundles: one bundle refused three times adds three.
                ++(status == 503 ? refused : failed);
                // A refused computer backs off, as agents do, and sends the same bundle again.
                std::this_thread::sleep_for(backOff);
                // The waits go 50, 100, 200, 400, 800, 1600 and then stay at 2000 ms, until an
                // admitted bundle sets them back to 50.
                backOff = std::min(backOff * 2, std::chrono::milliseconds(2000));
            }
        });

    const auto sampleAt = start + std::chrono::seconds(options.seconds - options.sampleSeconds);
    std::this_thread::sleep_until(sampleAt);
    const std::int64_t admittedAtSample = admitted.load();
    // The log is emptied before it is switched on, so it holds the sample alone, and it goes to a
    // table so that a query can read it. Logging costs the database time, hence the short sample
    // at the end.
    database.sql("TRUNCATE mysql.general_log; SET GLOBAL log_output = 'TABLE'; SET GLOBAL general_log = 1");
    std::this_thread::sleep_until(start + std::chrono::seconds(options.seconds));
    // Switched off before the readings below, which keeps their statements out of the log.
    database.sql("SET GLOBAL general_log = 0");
    result.sampleBundles = admitted.load() - admittedAtSample;
    stop = true;
    // The measured time is used for the rates instead of the seconds asked, since the statements
    // around the sample take time as well.
    result.window = std::chrono::duration<double>(Clock::now() - start).count();
    result.storedRows = number(database.sql(std::string("SELECT COUNT(*) FROM ") + kDatabase + ".events"));
    const std::map<std::string, double> countersAtEnd = statusCounters(database);
    // A counter absent from the first reading is taken to have started at 0.
    for (const auto& [name, value] : countersAtEnd)
        result.counters[name] = value - (countersAtStart.contains(name) ? countersAtStart.at(name) : 0);
    // Must come before the server is stopped, as a finished process has no memory to read.
    result.rssKiB = benchload::residentKiB(server.pid());
    // The threads look at stop only between tries, so this can wait for a request under way and a
    // back-off of up to 2 s. The totals are read after it, when no thread can change them.
    for (std::thread& computer : computers)
        computer.join();
    result.admittedBundles = admitted.load();
    result.refused = refused.load();
    result.failed = failed.load();

    // What the server sent in the sample: its own sessions only, the database's user, by statement shape.
    std::map<std::string, std::int64_t> shapes;
    // Line breaks and tabs inside a statement become blanks, so that each statement is one line
    // for the getline below. Prepares are left out, so a prepared statement counts once for each
    // execution.
    std::istringstream lines(database.sql(
        "SELECT REPLACE(REPLACE(CONVERT(argument USING utf8mb4), '\\n', ' '), '\\t', ' ') FROM mysql.general_log "
        "WHERE command_type IN ('Query', 'Execute') AND user_host LIKE '" +
        std::string(kUser) + "[%'"));
    for (std::string line; std::getline(lines, line);)
    {
        ++shapes[shapeOf(line)];
        ++result.sampleStatements;
    }
    // The map is ordered by text, so its entries are copied to a vector that can be sorted by
    // count, the most frequent shape first.
    result.sample.assign(shapes.begin(), shapes.end());
    std::sort(result.sample.begin(), result.sample.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    server.stop(SIGKILL);
    return result;
}

}  // namespace

// Runs all variants before it prints any result, because the comparison needs the one-host run
// wherever it stands in the list. Progress goes to the error stream, which leaves the report alone
// on standard output.
int main(int argc, char** argv)
{
    return benchload::runProgram("bench_hosts_slow_database", [&] {
        const Options options = parse(argc, argv);
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
        {
            std::cerr << "bench_hosts_slow_database: no test hosts on this machine: " << *reason << "\n";
            return 1;
        }
        std::vector<Variant> variants;
        for (const double roundTrip : options.roundTrips)
        {
            std::cerr << fmt::format("round trip {} ms: {} s\n", roundTrip, options.seconds);
            variants.push_back(runVariant(options, roundTrip));
        }
        // With the defaults 10 * 14 = 140. It is a double so that the divisions below keep their
        // fractions.
        const double eventsPerBundle = options.processes * kEventsPerProcess;
        // Stays null without a one-host run, and the report then leaves out the comparison. With
        // several such runs the last one counts. The pointer holds because the vector no longer
        // grows.
        const Variant* base = nullptr;
        for (const Variant& variant : variants)
            if (variant.roundTripAsked <= 0)
                base = &variant;
        std::cout << fmt::format("{} computers, bundles of {} events, {} s per variant, jitter {} % each way\n",
                                 options.computers, eventsPerBundle, options.seconds, options.jitterPercent);
        for (const Variant& v : variants)
        {
            const double storedRate = static_cast<double>(v.storedRows) / v.window;
            // Bundles are derived from the rows stored, not from those admitted, because the
            // statements are the work of storing: 84000 rows at 140 events are 600 bundles. The
            // minimum of 1 avoids a division by zero when nothing was stored.
            const double bundles = std::max<double>(1, static_cast<double>(v.storedRows) / eventsPerBundle);
            const auto counter = [&](const char* name) {
                return v.counters.contains(name) ? v.counters.at(name) : 0.0;
            };
            std::cout << fmt::format("\n== {}: round trip measured {:.2f} ms (median of 20 connects; max {:.2f})\n",
                                     v.roundTripAsked <= 0 ? std::string("one host")
                                                           : fmt::format("{} ms asked", v.roundTripAsked),
                                     v.roundTripMedian, v.roundTripMax);
            std::cout << fmt::format("admitted {} bundles ({:.0f} events/s), {} refused, {} failed\n",
                                     v.admittedBundles, v.admittedBundles * eventsPerBundle / v.window, v.refused,
                                     v.failed);
            // The factor is the base rate divided by this one: 2800 events/s against 1400 gives
            // 2.00x. It is left out for the base itself and when the base stored nothing.
            std::cout << fmt::format(
                "stored {} rows in {:.1f} s: {:.0f} events/s{}\n", v.storedRows, v.window, storedRate,
                base && base != &v && base->storedRows > 0
                    ? fmt::format(" ({:.2f}x slower than on one host)",
                                  static_cast<double>(base->storedRows) / base->window / std::max(storedRate, 1.0))
                    : std::string());
            std::cout << fmt::format("statements per stored bundle: {:.1f} (Questions); ",
                                     counter("Questions") / bundles);
            std::string kinds;
            // Questions is the total printed just before, so it is not listed again among the
            // kinds.
            for (const auto& [name, value] : v.counters)
                if (name != "Questions" && value > 0)
                    kinds += fmt::format("{}{} {:.1f}", kinds.empty() ? "" : ", ", name, value / bundles);
            std::cout << kinds << "\n";
            std::cout << fmt::format("commits per stored bundle {:.2f}: statements per commit {:.1f}\n",
                                     counter("Com_commit") / bundles,
                                     counter("Com_commit") > 0 ? counter("Questions") / counter("Com_commit") : 0.0);
            std::cout << fmt::format("server RSS at the end {} MiB\n", v.rssKiB / 1024);
            std::cout << fmt::format("sample of the last seconds: {} statements for {} bundles admitted; by shape, "
                                     "per admitted bundle:\n",
                                     v.sampleStatements, v.sampleBundles);
            const double sampleBundles = std::max<double>(1, static_cast<double>(v.sampleBundles));
            // A cycle records its start for the recovery of a crash: one row written per cycle.
            std::int64_t cycles = 0;
            // rfind with position 0 tests whether the shape begins with this text. Counts are
            // summed because several shapes may begin so.
            for (const auto& [shape, count] : v.sample)
                cycles += shape.rfind("REPLACE INTO ingestion_cycles", 0) == 0 ? count : 0;
            // The time assumes that each statement waits for one round trip: 300 statements in 3
            // cycles are 100 per cycle, which at 10 ms makes 1000 ms.
            if (cycles > 0)
                std::cout << fmt::format(
                    "  cycles in the sample {} ({:.1f} bundles each): {:.1f} statements per cycle, "
                    "{:.0f} ms of round trips per cycle at the measured round trip\n",
                    cycles, sampleBundles / static_cast<double>(cycles),
                    static_cast<double>(v.sampleStatements) / static_cast<double>(cycles),
                    static_cast<double>(v.sampleStatements) / static_cast<double>(cycles) * v.roundTripMedian);
            // The shapes are sorted by count, so these are the 15 most frequent, each divided by
            // the bundles admitted during the sample.
            for (std::size_t i = 0; i < v.sample.size() && i < 15; ++i)
                std::cout << fmt::format("  {:7.2f}  {}\n", static_cast<double>(v.sample[i].second) / sampleBundles,
                                         v.sample[i].first);
        }
        return 0;
    });
}
