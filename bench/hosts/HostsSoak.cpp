// The test hosts' soak, run by hand as root (never in CI): the real server on a test host of its own, its
// MariaDB on another behind a slow link (2 ms round trip by default), and on a third host the agents and
// the console's users: computers that upload bundles at a steady rate, a crowd of agents that keep a status
// poll waiting (bench/hosts/waiting_agents.py), a console user who asks for a grid and a public-API client
// who asks for detections, each at a steady rate. Once in the run the database link is cut for a while and
// then healed. At every step the server's resident memory, open descriptors and threads, and the p99 and
// longest answer times of each kind of request in the step are printed; at the end every bundle answered
// 200 must be stored exactly once, and the figures after the warm-up must not drift upward by more than 10 %.
//
//   build/test/bench/bench_hosts_soak                      # the full hour, in 5-minute steps
//   build/test/bench/bench_hosts_soak --minutes 10 --step-minutes 2
//   # --cut-at-minutes M (a third of the run) --cut-seconds 30 --round-trip 2 --computers 50
//   # --upload-interval-ms 2000 (each computer) --waiting-agents 2000 --agent-rate 200
//   # --console-interval-ms 1000 --api-interval-ms 1000 --warm-up-minutes 10 (or the first step when the run
//   # is shorter than twice that); the release server by default (build/release/bin/VqServer), else --server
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

#include "bench/support/ServerUnderLoad.h"
#include "support/BundleBuilder.h"
#include "support/FreePort.h"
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

constexpr const char* kDatabase = "vq_soak";
constexpr const char* kUser = "vq";
constexpr const char* kPassword = "vq-soak";

struct Options
{
    double minutes = 60;
    double stepMinutes = 5;
    double cutAtMinutes = -1;
    int cutSeconds = 30;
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
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            throw std::runtime_error("a value is missing after " + name);
        const std::string value = argv[++i];
        if (name == "--minutes")
            options.minutes = std::stod(value);
        else if (name == "--step-minutes")
            options.stepMinutes = std::stod(value);
        else if (name == "--cut-at-minutes")
            options.cutAtMinutes = std::stod(value);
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
            throw std::runtime_error("unknown option " + name);
    }
    if (options.minutes <= 0 || options.stepMinutes <= 0 || options.stepMinutes > options.minutes ||
        options.computers < 1 || options.uploadIntervalMs < 10 || options.consoleIntervalMs < 10 ||
        options.apiIntervalMs < 10 || options.agentRate < 1 || options.waitingAgents < 0 || options.cutSeconds < 0)
        throw std::runtime_error("the options leave nothing to measure");
    if (options.cutAtMinutes < 0)
        options.cutAtMinutes = options.minutes / 3;
    return options;
}

long threadsOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stol(line.substr(8));
    return 0;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// The answer times and statuses of one kind of request, for the step under way.
class Timings
{
public:
    void add(double ms, int status)
    {
        std::lock_guard lock(m_mutex);
        m_times.push_back(ms);
        ++m_statuses[status];
    }
    // The step's figures, and a fresh step.
    std::string take()
    {
        std::lock_guard lock(m_mutex);
        std::string statuses;
        for (const auto& [status, count] : m_statuses)
            statuses += fmt::format("{}{}:{}", statuses.empty() ? "" : " ", status, count);
        const std::string text = m_times.empty()
                                     ? std::string("-")
                                     : fmt::format("p99 {:.0f} max {:.0f} ms ({})", percentile(m_times, 0.99),
                                                   *std::max_element(m_times.begin(), m_times.end()), statuses);
        m_times.clear();
        m_statuses.clear();
        return text;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_times;
    std::map<int, int> m_statuses;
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
    vqtest::TestHosts hosts({"server", "db", "agents"});
    vqtest::TempDir dir("vq-bench-soak");
    hosts.enter("server");
    vqtest::PrivateMariaDb database(hosts.launcher("db"), "0.0.0.0");
    if (!database.installed() || !database.start())
        throw std::runtime_error("the database did not start: " + database.errorLog());
    database.sql(
        fmt::format("CREATE USER '{0}'@'%' IDENTIFIED BY '{1}'; GRANT ALL ON *.* TO '{0}'@'%'", kUser, kPassword));
    const double oneWay = options.roundTrip / 2;
    const std::string databaseAddress = hosts.slowLink("server", "db", oneWay, oneWay / 10);
    const std::vector<double> connects = vqtest::TestHosts::connectTimesMs(databaseAddress, database.port(), 20);
    if (connects.size() < 10)
        throw std::runtime_error("the database does not answer on " + databaseAddress);

    fs::create_directories(dir.path() / "certificates");
    httptest::TestCertificates certificates(dir.path() / "certificates");
    const std::uint16_t agentsPort = vqtest::freeLocalPort();
    const std::uint16_t webPort = vqtest::freeLocalPort();
    const std::vector<std::string> settings = {
        "VQ_DATA_DIR=" + (dir.path() / "data").string(), "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(),
        "VQ_Server_LogToFile=0", "VQ_Server_LoggingLevel=1", "VQ_Server_TalisoUsers=false",
        "VQ_Server_TalisoGroups=false", "VQ_Server_TalisoLogs=false", "VQ_Server_useUnsecureConnection=1",
        "VQ_Server_PortForWeb=" + std::to_string(webPort), "VQ_Server_PortForSecureWeb=0",
        "VQ_Server_PortForAgents=" + std::to_string(agentsPort),
        "VQ_Server_CertificateFileForAgents=" + certificates.serverPkcs12,
        "VQ_Server_CertificatePasswordForAgents=secret", "VQ_Database_DBMS=MySQL",
        "VQ_MySql_Server=tcp://" + databaseAddress + ":" + std::to_string(database.port()),
        std::string("VQ_MySql_Database=") + kDatabase, std::string("VQ_MySql_User=") + kUser,
        std::string("VQ_MySql_Password=") + kPassword,
        // The README's advice for a database on another machine: a cut-off database is a lost connection after
        // the read time-out.
        "VQ_MySql_ReadTimeout=2s", "VQ_MockUsers_alice=alice-password, 11111111-2222-3333-4444-555555555555, admin"};
    {
        std::string command = "env";
        for (const std::string& setting : settings)
            command += " '" + setting + "'";
        command += " '" + options.server + "' --databaseSchemasCreate --dbms MySQL --wait 1 > '" +
                   (dir.path() / "schemas.log").string() + "' 2>&1";
        std::string output;
        if (httptest::runCommand(command, output) != 0)
            throw std::runtime_error("the schemas were not made; see " + (dir.path() / "schemas.log").string());
    }
    benchload::ServerUnderLoad server(options.server, {"--wait", "100000", "--mockCloud"}, settings,
                                      dir.path() / "server.log");
    if (!server.waitFor("Data server has started", std::chrono::seconds(300)))
        throw std::runtime_error("the server did not start; its log: " + (dir.path() / "server.log").string());

    // The load comes from the agents' host.
    hosts.enter("agents");
    const std::string serverAddress = hosts.address("server");
    std::cout << fmt::format("server pid {} on {}; database round trip measured {:.2f} ms (median of 20 connects, "
                             "max {:.2f}); {} computers uploading every {} ms, {} waiting agents, a console grid "
                             "every {} ms, a public-API call every {} ms; {} min in {} min steps; the database cut "
                             "for {} s at minute {:.1f}\n",
                             server.pid(), serverAddress, connects[connects.size() / 2], connects.back(),
                             options.computers, options.uploadIntervalMs, options.waitingAgents,
                             options.consoleIntervalMs, options.apiIntervalMs, options.minutes, options.stepMinutes,
                             options.cutSeconds, options.cutAtMinutes)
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
                    const std::string body = vqtest::processWithFileBundle(pid, startedAt);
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

    std::cout << "| minute | RSS MiB | fds | threads | uploads | waiting agents | console grid "
                 "| public API |\n|---|---|---|---|---|---|---|---|\n"
              << std::flush;
    std::vector<Step> steps;
    const auto cutAt =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.cutAtMinutes * 60));
    const auto healAt = cutAt + std::chrono::seconds(options.cutSeconds);
    bool cut = false;
    bool healed = options.cutSeconds == 0;
    std::optional<Clock::time_point> recovered;
    std::size_t admittedAtHeal = 0;
    for (int index = 1;; ++index)
    {
        const auto stepEnd =
            std::min(end, start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(index * options.stepMinutes * 60)));
        while (Clock::now() < stepEnd)
        {
            const auto now = Clock::now();
            if (!cut && !healed && now >= cutAt)
            {
                hosts.cut("server", "db");
                cut = true;
                std::cout << fmt::format("(minute {:.1f}: the database link is cut)\n",
                                         std::chrono::duration<double>(now - start).count() / 60)
                          << std::flush;
            }
            if (cut && !healed && now >= healAt)
            {
                hosts.heal();
                healed = true;
                std::lock_guard lock(admittedMutex);
                admittedAtHeal = admitted.size();
                std::cout << fmt::format("(minute {:.1f}: the database link is healed)\n",
                                         std::chrono::duration<double>(now - start).count() / 60)
                          << std::flush;
            }
            if (cut && healed && !recovered)
            {
                std::lock_guard lock(admittedMutex);
                if (admitted.size() > admittedAtHeal + static_cast<std::size_t>(options.computers))
                    recovered = now;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(stepEnd - Clock::now(), std::chrono::seconds(1)));
        }
        Step step;
        step.minute = std::chrono::duration<double>(Clock::now() - start).count() / 60;
        step.rssKiB = benchload::residentKiB(server.pid());
        step.descriptors = benchload::openDescriptorsOf(server.pid());
        step.threads = threadsOf(server.pid());
        steps.push_back(step);
        std::cout << fmt::format("| {:.1f} | {} | {} | {} | {} | {} | {} | {} |\n", step.minute, step.rssKiB / 1024,
                                 step.descriptors, step.threads, uploads.take(), agentsFigures.take(), console.take(),
                                 api.take())
                  << std::flush;
        if (Clock::now() >= end)
            break;
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    if (waiting)
        waiting->end(std::chrono::seconds(60));

    // Every admitted bundle is stored once: its process start and its file.
    const auto storedBound = Clock::now() + std::chrono::minutes(5);
    std::map<std::uint32_t, int> rows;
    for (;;)
    {
        rows.clear();
        std::istringstream lines(database.sql(fmt::format(
            "SELECT p.systemPid, COUNT(*) FROM {0}.events e JOIN {0}.processes p ON p.processId = e.process "
            "GROUP BY p.systemPid",
            kDatabase)));
        std::uint32_t pid = 0;
        int count = 0;
        while (lines >> pid >> count)
            rows[pid] = count;
        const bool all =
            std::all_of(admitted.begin(), admitted.end(), [&](std::uint32_t p) { return rows.contains(p); });
        if (all || Clock::now() >= storedBound)
            break;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::size_t stored = 0;
    std::size_t duplicated = 0;
    for (const auto& [pid, count] : rows)
    {
        duplicated += count > 2 ? 1 : 0;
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
    std::cout << fmt::format("bundles admitted {}, stored {}, lost {}, duplicated {}; after the heal, {} more "
                             "bundles admitted {}; drift {}{}\n",
                             admitted.size(), stored, lost, duplicated, options.computers,
                             recovered ? fmt::format("{:.1f} s after it",
                                                     std::chrono::duration<double>(*recovered - healAt).count())
                                       : std::string("never"),
                             driftText, drift ? " (over 10 %)" : "")
              << std::flush;
    return lost == 0 && duplicated == 0 && !drift ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    try
    {
        const Options options = parse(argc, argv);
        if (const std::optional<std::string> reason = vqtest::TestHosts::unavailable())
        {
            std::cerr << "bench_hosts_soak: no test hosts on this machine: " << *reason << "\n";
            return 1;
        }
        return run(options);
    }
    catch (const std::exception& e)
    {
        std::cerr << "bench_hosts_soak: " << e.what() << "\n";
        return 1;
    }
}
