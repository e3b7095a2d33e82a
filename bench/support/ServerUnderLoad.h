#pragma once

// The built server as a child process of a load benchmark, and what the benchmark reads of it from /proc:
// resident memory, processor time, open descriptors. Header-only, for the hand-run load programs.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace benchload
{

// The resident memory of a process, in KiB; 0 when it cannot be read.
inline long residentKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The processor time a process has used, user and system, in seconds; 0 when it cannot be read.
inline double processorSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the fields are counted after its last ')'.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos || end + 2 > text.size())
        return 0;
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long ticks = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
        if (index == 14 || index == 15)
            ticks += std::stoull(field);
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The descriptors a process has open now; 0 when they cannot be listed.
inline std::size_t openDescriptorsOf(pid_t pid)
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

// The machine's one-minute load average, to read the figures of a shared machine by.
inline double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

// The machine's processor time so far, in seconds summed over its processors: all of it, and what the
// hypervisor gave to others while this machine's processors wanted to run (steal). On a shared host the
// share stolen during a run tells whether its figures had the processors they name.
struct MachineTime
{
    double total = 0;
    double stolen = 0;
};

inline MachineTime machineTime()
{
    std::ifstream stat("/proc/stat");
    std::string name;
    MachineTime time;
    if (!(stat >> name) || name != "cpu")
        return time;
    // user nice system idle iowait irq softirq steal; guest time is counted in user already.
    unsigned long long field = 0;
    for (int index = 0; index < 8 && stat >> field; ++index)
    {
        time.total += static_cast<double>(field);
        if (index == 7)
            time.stolen = static_cast<double>(field);
    }
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    time.total /= tick;
    time.stolen /= tick;
    return time;
}

// The share of the machine's processor time stolen between two readings, in percent.
inline double stolenPercent(const MachineTime& start, const MachineTime& end)
{
    const double total = end.total - start.total;
    return total > 0 ? 100.0 * (end.stolen - start.stolen) / total : 0;
}

// Connections the kernel dropped because a listener's accept queue was full (TcpExt ListenOverflows),
// over the whole machine since it started; -1 when it cannot be read. Each is the last step of a handshake
// thrown away: the client holds a connection the listener has not taken, which completes when the kernel's
// retransmitted SYN-ACK finds room, a second or more later, and which a long overload ends with a reset.
inline long long listenOverflows()
{
    std::ifstream netstat("/proc/net/netstat");
    std::string names;
    std::string values;
    while (std::getline(netstat, names) && std::getline(netstat, values))
    {
        if (names.rfind("TcpExt:", 0) != 0)
            continue;
        std::istringstream nameFields(names);
        std::istringstream valueFields(values);
        std::string name;
        std::string value;
        while (nameFields >> name && valueFields >> value)
            if (name == "ListenOverflows")
                return std::stoll(value);
    }
    return -1;
}

// The processors a benchmark pins a database of its own to: those asked for, else the server's, so that
// --server-cpus 0,1 puts both on the same two; empty (the database left where it runs) when neither is given.
inline std::string databaseCpusFor(const std::string& asked, const std::string& serverCpus)
{
    return asked.empty() ? serverCpus : asked;
}

// The value of a --database-pid option, checked when the options are read: a stray one would otherwise end
// the run only once the server is up, with the bare message of std::stoi.
inline std::string processIdOption(const std::string& pid)
{
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("not a process id: '" + pid + "'");
    return pid;
}

// Pins every thread of a process to processors in taskset's list form ("0,1", "2-5").
inline void pinProcess(const std::string& pid, const std::string& cpus)
{
    if (cpus.empty() || cpus.find_first_not_of("0123456789,-") != std::string::npos)
        throw std::runtime_error("not a list of processors: '" + cpus + "'");
    processIdOption(pid);
    const std::string command = "taskset -a -p -c " + cpus + " " + pid + " > /dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("taskset could not pin process " + pid + " to processors " + cpus);
}

// The release server the load benchmarks run by default: build/release/bin/VqServer under the source
// folder (as scripts/run builds it), or under VQ_RELEASE_BUILD_DIR when that is set.
inline std::string releaseServerPath(const std::string& sourceDir)
{
    const char* folder = std::getenv("VQ_RELEASE_BUILD_DIR");
    return ((folder ? std::filesystem::path(folder) : std::filesystem::path(sourceDir) / "build" / "release") / "bin" /
            "VqServer")
        .string();
}

// The settings every load benchmark's server starts from: its data and unit folders under the run's folder, its
// log on its output at level 1, and none of the console connector's users, groups or logs.
inline std::vector<std::string> baseServerSettings(const std::filesystem::path& folder)
{
    return {"VQ_DATA_DIR=" + (folder / "data").string(),
            "VQ_Service_UnitDirectory=" + (folder / "units").string(),
            "VQ_Server_LogToFile=0",
            "VQ_Server_LoggingLevel=1",
            "VQ_Server_TalisoUsers=false",
            "VQ_Server_TalisoGroups=false",
            "VQ_Server_TalisoLogs=false"};
}

// Runs the server once with the settings it will run with, to make its database's schemas; its output goes
// to the log file, which the error names when the schemas were not made.
inline void createSchemas(const std::string& executable, const std::vector<std::string>& settings,
                          const std::filesystem::path& log)
{
    std::string command = "env";
    for (const std::string& setting : settings)
        command += " '" + setting + "'";
    command += " '" + executable + "' --databaseSchemasCreate --dbms MySQL --wait 1 > '" + log.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the schemas were not made; see " + log.string());
}

// The server with extra environment entries (its settings), its output in a file; pinned to the given
// processors when cpus is not empty. Ended with SIGTERM when the object goes.
class ServerUnderLoad
{
public:
    ServerUnderLoad(const std::string& executable, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& settings, const std::filesystem::path& output,
                    const std::string& cpus = "")
        : m_output(output)
    {
        std::vector<std::string> words;
        if (!cpus.empty())
            words = {"taskset", "-c", cpus};
        words.push_back(executable);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            environment.emplace_back(*entry);
        environment.insert(environment.end(), settings.begin(), settings.end());
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const int spawned = ::posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            m_pid = -1;
            throw std::runtime_error("cannot start " + executable);
        }
    }
    ~ServerUnderLoad() { stop(SIGTERM); }
    ServerUnderLoad(const ServerUnderLoad&) = delete;
    ServerUnderLoad& operator=(const ServerUnderLoad&) = delete;

    // The server's own pid: taskset replaces itself with the server.
    pid_t pid() const { return m_pid; }

    // Waits for the signal's end of the server; SIGKILL ends it without its graceful stop.
    void stop(int signal)
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, signal);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // True once the output holds the fragment; false when the server ended or the bound passed first.
    bool waitFor(const std::string& fragment, std::chrono::seconds bound)
    {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::ifstream in(m_output);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find(fragment) != std::string::npos)
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            {
                m_pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
    std::filesystem::path m_output;
};

}  // namespace benchload
