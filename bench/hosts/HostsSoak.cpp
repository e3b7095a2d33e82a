// The test hosts' soak, run by hand as root (never in CI): the real server on a test host of its own, its
// database the README's Galera cluster (three nodes on hosts of their own behind the haproxy balancer with the
// wsrep check, on a host of its own) across a slow link from the server (2 ms round trip by default), and on
// another host the agents and the console's users: computers that upload bundles at a steady rate, a crowd of
// agents that keep a status poll waiting (bench/hosts/waiting_agents.py), a console user who asks for a grid
// and a public-API client who asks for detections, each at a steady rate. Once in the run the server is cut
// off from the database side for a while and then healed; once, apart from the cut, the node the server
// writes to is killed and started again, and rejoins. At every step the server's resident memory, open
// descriptors and threads, and the p99 and longest answer times of each kind of request in the step are
// printed, and so are the answers during the cut and during the restart; at the end every bundle answered 200
// must be stored exactly once, and the figures after the warm-up must not drift upward by more than 10 %.
//
//   build/test/bench/bench_hosts_soak                      # the full hour, in 5-minute steps
//   build/test/bench/bench_hosts_soak --minutes 10 --step-minutes 2
//   # --cut-at-minutes M (a third of the run) --cut-seconds 30 --restart-at-minutes M (two thirds of the run;
//   # a negative value leaves the restart out) --round-trip 2 --computers 50 --upload-interval-ms 2000 (each
//   # computer) --waiting-agents 2000 --agent-rate 200 --console-interval-ms 1000 --api-interval-ms 1000
//   # --warm-up-minutes 10 (or the first step when the run is shorter than twice that); --single-database
//   # puts one MariaDB on one host in place of the cluster (no restart then); --running-processes uploads
//   # processes that never end (see endedProcessBundle); the release server by default
//   # (build/release/bin/VqServer), else --server
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
#include "support/EventRowsByPid.h"
#include "support/FreePort.h"
#include "support/GaleraOnTestHosts.h"
#include "support/HttpTestPeer.h"
#include "support/JoinOnExit.h"
#include "support/PrivateMariaDb.h"
#include "support/TempDir.h"
#include "support/TestHosts.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchload::percentile;

constexpr const char* kDatabase = "vq_soak";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-soak";

struct Options
{
    double minutes = 60;
    double stepMinutes = 5;
    double cutAtMinutes = -1;
    int cutSeconds = 30;
    std::optional<double> restartAtMinutes;
    bool singleDatabase = false;
    bool runningProcesses = false;
    double roundTrip = 2;
    int computers = 50;
    int uploadIntervalMs = 2000;
    int waitingAgents = 2000;
    int agentRate = 200;
    int consoleIntervalMs = 1000;
    int apiIntervalMs = 1000;
    double warmUpMinutes = 10;
    std::string server;
};

Options parse(int argc, char** argv)
{
    Options options;
    options.server = benchload::releaseServerPath(VQ_SOURCE_DIR);
    benchload::readOptions(
        argc, argv,
        [&options](const std::string& name, const std::string& value) {
            if (name == "--minutes")
                options.minutes = std::stod(value);
            else if (name == "--step-minutes")
                options.stepMinutes = std::stod(value);
            else if (name == "--cut-at-minutes")
                options.cutAtMinutes = std::stod(value);
            else if (name == "--restart-at-minutes")
                options.restartAtMinutes = std::stod(value);
            else if (name == "--cut-seconds")
                options.cutSeconds = std::stoi(value);
            else if (name == "--round-trip")
                options.roundTrip = std::stod(value);
            else if (name == "--computers")
                options.computers = std::stoi(value);
            else if (name == "--upload-interval-ms")
                options.uploadIntervalMs = std::stoi(value);
            else if (name == "--waiting-agents")
                options.waitingAgents = std::stoi(value);
            else if (name == "--agent-rate")
                options.agentRate = std::stoi(value);
            else if (name == "--console-interval-ms")
                options.consoleIntervalMs = std::stoi(value);
            else if (name == "--api-interval-ms")
                options.apiIntervalMs = std::stoi(value);
            else if (name == "--warm-up-minutes")
                options.warmUpMinutes = std::stod(value);
            else if (name == "--server")
                options.server = value;
            else
                return false;
            return true;
        },
        [&options](const std::string& name) {
            if (name != "--single-database" && name != "--running-processes")
                return false;
            (name == "--single-database" ? options.singleDatabase : options.runningProcesses) = true;
            return true;
        });
    if (options.minutes <= 0 || options.stepMinutes <= 0 || options.stepMinutes > options.minutes ||
        options.computers < 1 || options.uploadIntervalMs < 10 || options.consoleIntervalMs < 10 ||
        options.apiIntervalMs < 10 || options.agentRate < 1 || options.waitingAgents < 0 || options.cutSeconds < 0)
        throw std::runtime_error("the options leave nothing to measure");
    if (options.cutAtMinutes < 0)
        options.cutAtMinutes = options.minutes / 3;
    if (!options.restartAtMinutes)
        options.restartAtMinutes = 2 * options.minutes / 3;
    if (options.singleDatabase || *options.restartAtMinutes < 0 || *options.restartAtMinutes >= options.minutes)
        options.restartAtMinutes.reset();
    return options;
}

// processWithFileBundle's bundle (a process starts and creates a file) with the process then ending, as most
// processes of a computer do: three event rows for its pid. The server keeps a process that has not ended in the
// computer's process cache for Server.CachedProcessLifeTime (three hours), so bundles of processes that never
// end (processWithFileBundle alone, --running-processes) make its memory climb for that long.
std::string endedProcessBundle(std::uint32_t pid, std::int64_t startedAt)
{
    pbEvents::EventLog bundle;
    bundle.ParsePartialFromString(vqtest::processWithFileBundle(pid, startedAt));
    // The last record's process is the one that started.
    bundle.add_events()->mutable_terminateprocess()->set_opcode(2);
    std::string bytes;
    bundle.SerializePartialToString(&bytes);
    return bytes;
}

// A figure of the process's status file ("Threads:", "RssAnon:" in KiB); 0 when it cannot be read.
long statusFigure(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::stol(line.substr(name.size()));
    return 0;
}

// The answer times and statuses of one kind of request, for the step under way and for each fault under way.
class Timings
{
public:
    void add(double ms, int status)
    {
        std::lock_guard lock(m_mutex);
        m_step.add(ms, status);
        for (auto& [name, window] : m_windows)
            window.add(ms, status);
    }
    // The step's figures, and a fresh step.
    std::string take()
    {
        std::lock_guard lock(m_mutex);
        const std::string text = m_step.text();
        m_step = {};
        return text;
    }
    // The answers from now until the window of the same name closes, a fault's.
    void openWindow(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        m_windows[name] = {};
    }
    std::string closeWindow(const std::string& name)
    {
        std::lock_guard lock(m_mutex);
        const auto window = m_windows.find(name);
        if (window == m_windows.end())
            return "-";
        const std::string text = window->second.text();
        m_windows.erase(window);
        return text;
    }

private:
    struct Answers
    {
        std::vector<double> times;
        std::map<int, int> statuses;

        void add(double ms, int status)
        {
            times.push_back(ms);
            ++statuses[status];
        }
        std::string text() const
        {
            if (times.empty())
                return "-";
            std::string counts;
            for (const auto& [status, count] : statuses)
                counts += fmt::format("{}{}:{}", counts.empty() ? "" : " ", status, count);
            return fmt::format("p99 {:.0f} max {:.0f} ms ({})", percentile(times, 0.99),
                               *std::max_element(times.begin(), times.end()), counts);
        }
    };

    std::mutex m_mutex;
    Answers m_step;
    std::map<std::string, Answers> m_windows;
};

struct Step
{
    double minute = 0;
    long rssKiB = 0;
    std::size_t descriptors = 0;
    long threads = 0;
};

// A process of the soak's own, its output in a file; ended when the object goes.
class Helper
{
public:
    Helper(std::vector<std::string> words, const fs::path& output)
    {
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const int spawned = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start " + words.front());
    }
    ~Helper() { end(std::chrono::seconds(0)); }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // Waits for the process to end by itself up to the bound, then ends it.
    void end(std::chrono::seconds bound)
    {
        if (m_pid <= 0)
            return;
        const auto deadline = Clock::now() + bound;
        int status = 0;
        while (Clock::now() < deadline && ::waitpid(m_pid, &status, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (::waitpid(m_pid, &status, WNOHANG) == 0)
        {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

// The waiting agents' report lines written since the last call: their counts as of the last line, and the
// highest p99 and longest job answer of those lines (each line covers five seconds).
class AgentsReport
{
public:
    explicit AgentsReport(fs::path path) : m_path(std::move(path)) {}

    // The lines written so far are passed by: the next take covers what follows.
    void skip() { take(); }

    std::string take()
    {
        std::ifstream in(m_path);
        std::string line;
        std::string last;
        double p99 = 0;
        double longest = 0;
        std::size_t index = 0;
        for (; std::getline(in, line); ++index)
        {
            if (index < m_read || line.empty())
                continue;
            last = line;
            p99 = std::max(p99, field(line, "jobP99Ms"));
            longest = std::max(longest, field(line, "jobMaxMs"));
        }
        m_read = index;
        if (last.empty())
            return "-";
        return fmt::format("jobs {:.0f}, 408 {:.0f}, other {:.0f}, broken {:.0f}, waiting {:.0f}; job answers p99 "
                           "{:.0f} max {:.0f} ms",
                           field(last, "jobs"), field(last, "timeouts"), field(last, "others"), field(last, "broken"),
                           field(last, "waiting"), p99, longest);
    }

private:
    static double field(const std::string& line, const std::string& name)
    {
        const std::size_t at = line.find("\"" + name + "\": ");
        return at == std::string::npos ? 0 : std::atof(line.c_str() + at + name.size() + 4);
    }

    fs::path m_path;
    std::size_t m_read = 0;
};

int run(const Options& options)
{
    // Every waiting agent is a descriptor on each side.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max)
    {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    // In memory where there is room: the nodes create and sync their files by the hundred. Declared before the
    // hosts, so that removing the hosts ends the nodes, the balancer and the server before their folders go.
    vqtest::TempDir clusterDir("vq-bench-soak-galera", vqtest::TempDir::memoryParent());
    const std::vector<std::string> nodes = {"node1", "node2", "node3"};
    std::vector<std::string> places = {"server", "agents"};
    if (options.singleDatabase)
        places.push_back("db");
    else
    {
        places.insert(places.end(), nodes.begin(), nodes.end());
        places.push_back("balancer");
    }
    vqtest::TestHosts hosts(places);
    vqtest::TempDir dir("vq-bench-soak");
    hosts.enter("server");
    // The database side: the host the server reaches it on, where the server reaches it, and SQL as its root.
    std::optional<vqtest::PrivateMariaDb> single;
    std::optional<vqtest::GaleraOnTestHosts> cluster;
    const std::string databaseHost = options.singleDatabase ? "db" : "balancer";
    std::uint16_t databasePort = 0;
    std::function<std::string(const std::string&)> databaseSql;
    // The node the balancer sends every session to while it is healthy: the one the restart stops.
    constexpr int kWriter = 1;
    if (options.singleDatabase)
    {
        single.emplace(hosts.launcher("db"), "0.0.0.0");
        if (!single->installed() || !single->start())
            throw std::runtime_error("the database did not start: " + single->errorLog());
        single->sql(
            fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'", kUser, kPassword));
        databasePort = single->port();
        databaseSql = [&single](const std::string& text) { return single->sql(text); };
    }
    else
    {
        cluster.emplace(hosts,
                        vqtest::GaleraOnTestHosts::Layout{.nodes = nodes,
                                                          .balancer = "balancer",
                                                          .user = kUser,
                                                          .password = kPassword,
                                                          .writer = kWriter,
                                                          .bind = "0.0.0.0"},
                        clusterDir.path());
        databasePort = cluster->balancerPort();
        // Read on a node the restart leaves alone.
        databaseSql = [&cluster](const std::string& text) { return cluster->sql(2, text); };
    }
    const double oneWay = options.roundTrip / 2;
    const std::string databaseAddress = hosts.slowLink("server", databaseHost, oneWay, oneWay / 10);
    const std::vector<double> connects = vqtest::TestHosts::connectTimesMs(databaseAddress, databasePort, 20);
    if (connects.size() < 10)
        throw std::runtime_error("the database does not answer on " + databaseAddress);

    fs::create_directories(dir.path() / "certificates");
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::uint16_t agentsPort = vqtest::freeLocalPort();
    const std::uint16_t webPort = vqtest::freeLocalPort();
    std::vector<std::string> settings = benchload::baseServerSettings(dir.path());
    settings.insert(
        settings.end(),
        {"VQ_Server_useUnsecureConnection=1", "VQ_Server_PortForWeb=" + std::to_string(webPort),
         "VQ_Server_PortForSecureWeb=0", "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
         "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
         "VQ_Server_CertificatePasswordForAgents=secret", "VQ_Database_DBMS=MySQL",
         "VQ_MySql_Server=tcp://" + databaseAddress + ":" + std::to_string(databasePort),
         std::string("VQ_MySql_Database=") + kDatabase, std::string("VQ_MySql_User=") + kUser,
         std::string("VQ_MySql_Password=") + kPassword,
         // The README's advice for a database on another machine: a cut-off database is a lost connection after
         // the read time-out.
         "VQ_MySql_ReadTimeout=2s", "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin"});
    benchload::createSchemas(options.server, settings, dir.path() / "schemas.log");
    benchload::ServerUnderLoad server(options.server, {"--wait", "100000", "--mockCloud"}, settings,
                                      dir.path() / "server.log");
    if (!server.waitFor("Data server has started", std::chrono::seconds(300)))
        throw std::runtime_error("the server did not start; its log: " + (dir.path() / "server.log").string());

    // The load comes from the agents' host.
    hosts.enter("agents");
    const std::string serverAddress = hosts.address("server");
    std::cout << fmt::format(
                     "server pid {} on {}; {}; round trip to it measured {:.2f} ms (median of 20 "
                     "connects, max {:.2f}); {} computers uploading every {} ms, {} waiting agents, a console "
                     "grid every {} ms, a public-API call every {} ms; {} min in {} min steps; the server cut "
                     "off from the database side for {} s at minute {:.1f}{}\n",
                     server.pid(), serverAddress,
                     options.singleDatabase
                         ? std::string("one MariaDB on a host of its own")
                         : fmt::format("three Galera nodes behind the balancer (wsrep check, node{} the writer)",
                                       kWriter),
                     connects[connects.size() / 2], connects.back(), options.computers, options.uploadIntervalMs,
                     options.waitingAgents, options.consoleIntervalMs, options.apiIntervalMs, options.minutes,
                     options.stepMinutes, options.cutSeconds, options.cutAtMinutes,
                     options.restartAtMinutes ? fmt::format("; node{} killed and started again at minute {:.1f}",
                                                            kWriter, *options.restartAtMinutes)
                                              : std::string())
              << std::flush;

    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.minutes * 60));
    const fs::path agentsReport = dir.path() / "waiting-agents.jsonl";
    AgentsReport agentsFigures(agentsReport);
    std::optional<Helper> waiting;
    if (options.waitingAgents > 0)
        waiting.emplace(
            std::vector<std::string>{"python3", std::string(VQ_SOURCE_DIR) + "/bench/hosts/waiting_agents.py",
                                     "--address", serverAddress, "--port", std::to_string(agentsPort), "--agents",
                                     std::to_string(options.waitingAgents), "--rate", std::to_string(options.agentRate),
                                     "--duration", fmt::format("{:.0f}", options.minutes * 60), "--report",
                                     agentsReport.string()},
            dir.path() / "waiting-agents.log");

    Timings uploads;
    Timings console;
    Timings api;
    std::mutex admittedMutex;
    std::set<std::uint32_t> admitted;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    const vqtest::JoinOnExit joinOnExit{stop, threads};
    const auto timed = [](const std::function<httptest::RawReply()>& call, Timings& timings) {
        const auto sent = Clock::now();
        httptest::RawReply reply = call();
        timings.add(std::chrono::duration<double, std::milli>(Clock::now() - sent).count(), reply.status());
        return reply;
    };
    const auto pause = [&stop](std::chrono::milliseconds length) {
        const auto until = Clock::now() + length;
        while (!stop && Clock::now() < until)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(100)));
    };
    for (int c = 0; c < options.computers; ++c)
        threads.emplace_back([&, c] {
            const std::string computer = fmt::format("soak-upload-{}", c);
            // The computer's first status poll makes it known; it is not an upload's answer.
            Timings registration;
            timed(
                [&] {
                    const std::string body = R"({"ping":{"major":4,"minor":2,"build":100}})";
                    return httptest::roundTripTo(
                        serverAddress, agentsPort,
                        {fmt::format("POST /CONTROL/STATUS/{} HTTP/1.1\r\nHost: soak\r\nConnection: close\r\n"
                                     "Content-Length: {}\r\n\r\n{}",
                                     computer, body.size(), body)},
                        true);
                },
                registration);
            // Spread over the interval, so that the uploads come at a steady rate.
            pause(std::chrono::milliseconds(options.uploadIntervalMs * c / options.computers));
            const std::int64_t startedAt = std::time(nullptr) - 65;
            std::uint32_t pid = 100000u * static_cast<std::uint32_t>(c + 1);
            std::string request;
            while (!stop && Clock::now() < end)
            {
                const auto next = Clock::now() + std::chrono::milliseconds(options.uploadIntervalMs);
                if (request.empty())
                {
                    ++pid;
                    const std::string body = options.runningProcesses ? vqtest::processWithFileBundle(pid, startedAt)
                                                                      : endedProcessBundle(pid, startedAt);
                    request = fmt::format("PUT /EVENTS/V2/{} HTTP/1.1\r\nHost: soak\r\nConnection: close\r\n"
                                          "Content-Length: {}\r\n\r\n",
                                          computer, body.size()) +
                              body;
                }
                const int status =
                    timed([&] { return httptest::roundTripTo(serverAddress, agentsPort, {request}, true); }, uploads)
                        .status();
                if (status == 200)
                {
                    std::lock_guard lock(admittedMutex);
                    admitted.insert(pid);
                    request.clear();
                }
                // A refused bundle is sent again at the next turn, as an agent keeps it.
                pause(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
            }
        });
    const auto web = [&](const std::string& method, const std::string& path, const std::string& body,
                         const std::string& token) {
        std::string request =
            fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\n", method, path, serverAddress);
        if (!token.empty())
            request += "Authorization: Bearer " + token + "\r\n";
        request += fmt::format("Content-Type: application/json\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTripTo(serverAddress, webPort, {request}, false);
    };
    // A user of the console, or of the public API, who logs in again whenever the session is gone.
    const auto user = [&](const std::string& loginPath, const std::string& method, const std::string& path,
                          const std::string& body, int intervalMs, Timings& timings) {
        std::string token;
        while (!stop && Clock::now() < end)
        {
            const auto next = Clock::now() + std::chrono::milliseconds(intervalMs);
            if (token.empty())
            {
                const httptest::RawReply reply = timed(
                    [&] {
                        return web("POST", loginPath, R"({"username": "alice", "password": "alice-password"})", "");
                    },
                    timings);
                token = reply.status() == 200 ? reply.header("X-Security-Token").value_or("") : "";
            }
            if (!token.empty())
            {
                const int status = timed([&] { return web(method, path, body, token); }, timings).status();
                if (status == 401)
                    token.clear();
            }
            pause(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
        }
    };
    threads.emplace_back([&] {
        user("/FRONTEND/LOGIN", "POST", "/FRONTEND/MACHINES/0/0", R"({"localFilters": {"subgroups": true}})",
             options.consoleIntervalMs, console);
    });
    threads.emplace_back(
        [&] { user("/API/V1/AUTHENTICATE", "GET", "/API/V1/DETECTIONS", "", options.apiIntervalMs, api); });

    std::mutex sayMutex;
    const auto say = [&sayMutex](const std::string& text) {
        std::lock_guard lock(sayMutex);
        std::cout << text << std::flush;
    };
    const auto minuteNow = [&start] { return std::chrono::duration<double>(Clock::now() - start).count() / 60; };
    // The answers of each kind of request during a fault.
    const auto openWindows = [&](const std::string& name, AgentsReport& agents) {
        uploads.openWindow(name);
        console.openWindow(name);
        api.openWindow(name);
        agents.skip();
    };
    const auto closeWindows = [&](const std::string& name, AgentsReport& agents) {
        return fmt::format("uploads {}; waiting agents {}; console grid {}; public API {}", uploads.closeWindow(name),
                           agents.take(), console.closeWindow(name), api.closeWindow(name));
    };
    const auto at = [&start](double minutes) {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(minutes * 60));
    };

    say("| minute | RSS MiB | anonymous MiB | fds | threads | load | uploads | waiting agents | console grid | public "
        "API |\n|---|---|---|---|---|---|---|---|---|---|\n");
    std::vector<Step> steps;
    const auto cutAt = at(options.cutAtMinutes);
    const auto healAt = cutAt + std::chrono::seconds(options.cutSeconds);
    bool cut = false;
    bool healed = options.cutSeconds == 0;
    std::optional<Clock::time_point> recovered;
    std::size_t admittedAtHeal = 0;
    AgentsReport agentsDuringCut(agentsReport);
    bool restartStarted = false;
    std::atomic<bool> restartFailed{false};
    // The restart's thread uses what is declared above: it is joined before any of that goes.
    std::vector<std::thread> faults;
    const vqtest::JoinOnExit joinFaults{stop, faults};
    for (int index = 1;; ++index)
    {
        const auto stepEnd = std::min(end, at(index * options.stepMinutes));
        while (Clock::now() < stepEnd)
        {
            const auto now = Clock::now();
            if (!cut && !healed && now >= cutAt)
            {
                openWindows("cut", agentsDuringCut);
                hosts.cut("server", databaseHost);
                cut = true;
                say(fmt::format("(minute {:.1f}: the server is cut off from the {})\n", minuteNow(),
                                options.singleDatabase ? "database" : "balancer"));
            }
            if (cut && !healed && now >= healAt)
            {
                hosts.heal();
                healed = true;
                {
                    std::lock_guard lock(admittedMutex);
                    admittedAtHeal = admitted.size();
                }
                say(fmt::format("(minute {:.1f}: the cut is healed; answers during it: {})\n", minuteNow(),
                                closeWindows("cut", agentsDuringCut)));
            }
            if (cut && healed && !recovered)
            {
                std::lock_guard lock(admittedMutex);
                if (admitted.size() > admittedAtHeal + static_cast<std::size_t>(options.computers))
                    recovered = now;
            }
            if (options.restartAtMinutes && !restartStarted && now >= at(*options.restartAtMinutes))
            {
                restartStarted = true;
                // Apart from the steps: the node takes its time to rejoin, and the steps keep theirs.
                faults.emplace_back([&] {
                    AgentsReport agentsDuringRestart(agentsReport);
                    openWindows("restart", agentsDuringRestart);
                    const auto killedAt = Clock::now();
                    std::string outcome;
                    try
                    {
                        cluster->control("kill", kWriter);
                        say(fmt::format("(minute {:.1f}: node{}, the node the server writes to, is killed; node2 {}, "
                                        "node3 {})\n",
                                        minuteNow(), kWriter, cluster->state(2), cluster->state(3)));
                        cluster->control("rejoin", kWriter);
                        outcome = fmt::format("node{} started again and rejoined ({}) {:.1f} s after it was killed",
                                              kWriter, cluster->state(kWriter),
                                              std::chrono::duration<double>(Clock::now() - killedAt).count());
                    }
                    catch (const std::exception& e)
                    {
                        restartFailed = true;
                        outcome = fmt::format("the restart of node{} failed: {}", kWriter, e.what());
                    }
                    say(fmt::format("(minute {:.1f}: {}; answers during the restart: {})\n", minuteNow(), outcome,
                                    closeWindows("restart", agentsDuringRestart)));
                });
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(stepEnd - Clock::now(), std::chrono::seconds(1)));
        }
        Step step;
        step.minute = minuteNow();
        step.rssKiB = benchload::residentKiB(server.pid());
        step.descriptors = benchload::openDescriptorsOf(server.pid());
        step.threads = statusFigure(server.pid(), "Threads:");
        steps.push_back(step);
        say(fmt::format("| {:.1f} | {} | {} | {} | {} | {:.1f} | {} | {} | {} | {} |\n", step.minute,
                        step.rssKiB / 1024, statusFigure(server.pid(), "RssAnon:") / 1024, step.descriptors,
                        step.threads, benchload::loadAverage(), uploads.take(), agentsFigures.take(), console.take(),
                        api.take()));
        if (Clock::now() >= end)
            break;
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    for (std::thread& thread : faults)
        thread.join();
    faults.clear();
    if (waiting)
        waiting->end(std::chrono::seconds(60));

    // Every admitted bundle is stored once: its process start and its file.
    const auto rowsByPid = [&](const std::function<std::string(const std::string&)>& sql) {
        return vqtest::eventRowsByPid(sql(vqtest::eventRowsByPidSql(kDatabase)));
    };
    const auto storedBound = Clock::now() + std::chrono::minutes(5);
    std::map<std::uint32_t, int> rows;
    for (;;)
    {
        rows = rowsByPid(databaseSql);
        const bool all =
            std::all_of(admitted.begin(), admitted.end(), [&](std::uint32_t p) { return rows.contains(p); });
        if (all || Clock::now() >= storedBound)
            break;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    // The restarted node and the third hold what the node read holds, row for row per bundle.
    std::string nodesText;
    bool nodesDiffer = false;
    if (cluster)
        for (const int node : {1, 3})
        {
            const bool same = rowsByPid([&](const std::string& text) { return cluster->sql(node, text); }) == rows;
            nodesDiffer = nodesDiffer || !same;
            nodesText += fmt::format("; node{} {} node2's rows", node, same ? "holds" : "does NOT hold");
        }
    const int rowsPerBundle = options.runningProcesses ? 2 : 3;
    std::size_t stored = 0;
    std::size_t duplicated = 0;
    for (const auto& [pid, count] : rows)
    {
        duplicated += count > rowsPerBundle ? 1 : 0;
        stored += admitted.contains(pid) ? 1 : 0;
    }
    const std::size_t lost = admitted.size() - stored;

    // Drift: the last step against the first one after the warm-up.
    const double warmUp = options.minutes >= 2 * options.warmUpMinutes ? options.warmUpMinutes : options.stepMinutes;
    const auto firstWarm =
        std::find_if(steps.begin(), steps.end(), [&](const Step& s) { return s.minute >= warmUp - 0.01; });
    bool drift = false;
    std::string driftText = "no step after the warm-up";
    if (firstWarm != steps.end() && firstWarm != steps.end() - 1)
    {
        const Step& last = steps.back();
        const auto change = [](double from, double to) { return from > 0 ? 100.0 * (to - from) / from : 0.0; };
        const double rss = change(static_cast<double>(firstWarm->rssKiB), static_cast<double>(last.rssKiB));
        const double fds = change(static_cast<double>(firstWarm->descriptors), static_cast<double>(last.descriptors));
        const double threadCount = change(static_cast<double>(firstWarm->threads), static_cast<double>(last.threads));
        drift = rss > 10 || fds > 10 || threadCount > 10;
        driftText = fmt::format("from minute {:.1f} to {:.1f}: RSS {:+.1f} %, descriptors {:+.1f} %, threads {:+.1f} %",
                                firstWarm->minute, last.minute, rss, fds, threadCount);
    }
    const std::string recovery =
        !cut ? std::string("no cut")
             : fmt::format("after the heal, {} more bundles admitted {}", options.computers,
                           recovered ? fmt::format("{:.1f} s after it",
                                                   std::chrono::duration<double>(*recovered - healAt).count())
                                     : std::string("never"));
    std::cout << fmt::format("bundles admitted {}, stored {}, lost {}, duplicated {}; {}{}; drift {}{}\n",
                             admitted.size(), stored, lost, duplicated, recovery, nodesText, driftText,
                             drift ? " (over 10 %)" : "")
              << std::flush;
    return lost == 0 && duplicated == 0 && !drift && !nodesDiffer && !restartFailed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    return benchload::runProgram("bench_hosts_soak", [&] {
        const Options options = parse(argc, argv);
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
        {
            std::cerr << "bench_hosts_soak: no test hosts on this machine: " << *reason << "\n";
            return 1;
        }
        return run(options);
    });
}
