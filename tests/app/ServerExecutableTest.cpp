// Runs the built server as a process: the command line's outputs and exit codes, the console run's waits and
// stop signals, and the service mode under a stand-in of systemd's notification socket.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/MariaDbFixture.h"
#include "support/TempDir.h"

extern char** environ;

namespace
{

namespace fs = std::filesystem;

using vqtest::TempDir;

// The server as a child process with its output in a pipe.
class ServerProcess
{
public:
    ServerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment)
    {
        std::vector<std::string> words{VQ_SERVER_EXE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            if (std::strncmp(*entry, "NOTIFY_SOCKET=", 14) != 0)
                environment.emplace_back(*entry);
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        EXPECT_EQ(::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_output = fds[0];
    }
    ~ServerProcess()
    {
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        ::close(m_output);
    }

    void signal(int number) { ::kill(m_pid, number); }

    // Reads the output to its end and waits for the exit; the exit status, or -1 when killed by a signal.
    int finish()
    {
        std::array<char, 4096> buffer{};
        for (;;) {
            ssize_t n = ::read(m_output, buffer.data(), buffer.size());
            if (n > 0)
                m_text.append(buffer.data(), static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_exited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads output until the fragment appears (or the output ends).
    bool waitForOutput(const std::string& fragment)
    {
        std::array<char, 4096> buffer{};
        while (m_text.find(fragment) == std::string::npos) {
            ssize_t n = ::read(m_output, buffer.data(), buffer.size());
            if (n > 0)
                m_text.append(buffer.data(), static_cast<std::size_t>(n));
            else if (!(n < 0 && errno == EINTR))
                return false;
        }
        return true;
    }

    const std::string& output() const { return m_text; }

private:
    pid_t m_pid = -1;
    int m_output = -1;
    bool m_exited = false;
    std::string m_text;
};

struct RunResult
{
    int exitCode;
    std::string output;
};

RunResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    ServerProcess process(arguments, environment);
    int code = process.finish();
    return {code, process.output()};
}

// Settings that keep the server's files in a test folder.
// The settings that point the program at a database of the test server, given through the environment as an
// administrator could.
std::vector<std::string> databaseEnvironment(const vqtest::MariaDbDatabase& database)
{
    const auto& server = vqtest::MariaDbServer::fromEnvironment();
    return {"VQ_Database_DBMS=MySQL", "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(server.port),
            "VQ_MySql_Database=" + database.name(), "VQ_MySql_User=" + server.user,
            "VQ_MySql_Password=" + server.password};
}

std::vector<std::string> isolatedEnvironment(const TempDir& dir);

// One database per test program, created by the program itself the first time a test needs it.
const vqtest::MariaDbDatabase& serverDatabase()
{
    static const vqtest::MariaDbDatabase database("server");
    static const bool created = [] {
        TempDir dir;
        std::vector<std::string> environment = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                                "VQ_Server_LogToFile=0"};
        for (auto& entry : databaseEnvironment(database))
            environment.push_back(entry);
        // After creating the database the program runs the server; one second of it is enough here.
        RunResult result = run({"--databaseSchemasCreate", "--dbms", "MySQL", "--wait", "1"}, environment);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return true;
    }();
    (void)created;
    return database;
}

std::vector<std::string> isolatedEnvironment(const TempDir& dir)
{
    std::vector<std::string> environment = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                            "VQ_Service_UnitDirectory=" + (dir.path() / "units").string(),
                                            "VQ_Server_LogToFile=0"};
    for (auto& entry : databaseEnvironment(serverDatabase()))
        environment.push_back(entry);
    return environment;
}

}  // namespace

TEST(ServerExecutable, HelpListsTheOptionsAndSucceeds)
{
    RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* fragment : {"VqServer v", "usage:", "-h [ --stop ]", "--installOrSchedule", "-w [ --wait ] Seconds",
                                 "--dbms DbmsName", "dumps REST interface to text file"})
        EXPECT_NE(result.output.find(fragment), std::string::npos) << fragment << "\n" << result.output;
    EXPECT_EQ(result.output.find("Starting VqServer"), std::string::npos);
}

TEST(ServerExecutable, FailuresPrintTheirTextAndExitWithMinusOne)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string expected;
        bool withHelp;
    };
    const Case cases[] = {
        {{"--dbms", "MSSQL"}, "Invalid DBMS MSSQL", false},
        {{"--start", "--stop"}, "Found at least two conflicting options: 'start' and 'stop'\n\nVqServer v", true},
        {{"--wait", "10", "--key"}, "Found at least two conflicting options: 'wait' and 'key'", true},
        {{"--noSuchOption"}, "unrecognised option '--noSuchOption'\n\n", true},
        {{"--wait", "soon"}, "the argument ('soon') for option '--wait' is invalid", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        RunResult result = run(c.arguments, isolatedEnvironment(dir));
        EXPECT_EQ(result.exitCode, 255) << c.expected;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("usage:") != std::string::npos, c.withHelp) << result.output;
    }

    // A database server that cannot be reached fails the creation, after the retries give up.
    std::vector<std::string> unreachable = {"VQ_DATA_DIR=" + (dir.path() / "data").string(), "VQ_Server_LogToFile=0",
                                            "VQ_Database_DBMS=MySQL", "VQ_MySql_Server=tcp://127.0.0.1:1",
                                            "VQ_MySql_Database=nowhere", "VQ_MySql_User=nobody",
                                            "VQ_MySql_Password=none"};
    RunResult result = run({"--databaseSchemasCreate"}, unreachable);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.output.find("Database update failed"), std::string::npos) << result.output;
}

TEST(ServerExecutable, DatabaseSchemasCreateBuildsTheDatabaseOnTheServer)
{
    const vqtest::MariaDbDatabase& database = serverDatabase();
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'dbVersion'"), "V1.1-20261216\n");

    // Updating an up-to-date database succeeds and keeps its version.
    TempDir dir;
    RunResult again = run({"--databaseTablesUpdate", "--wait", "1"}, isolatedEnvironment(dir));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'dbVersion'"), "V1.1-20261216\n");
}

TEST(ServerExecutable, WaitRunsInTheConsoleAndStopsCleanly)
{
    TempDir dir;
    RunResult result = run({"--wait", "1"}, isolatedEnvironment(dir));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::size_t starting = result.output.find("Starting VqServer ...");
    std::size_t waiting = result.output.find("\nWaiting 1 seconds...\n");
    std::size_t stopped = result.output.find("VqServer has stopped");
    ASSERT_NE(starting, std::string::npos) << result.output;
    ASSERT_NE(waiting, std::string::npos) << result.output;
    ASSERT_NE(stopped, std::string::npos) << result.output;
    EXPECT_LT(starting, waiting);
    EXPECT_LT(waiting, stopped);
}

TEST(ServerExecutable, StopSignalsEndEveryConsoleWait)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string running;
        int signal;
    };
    const Case cases[] = {
        {{"--waitForSignals"}, "\nServer running...\n", SIGTERM},
        {{"--waitForSignals"}, "\nServer running...\n", SIGINT},
        {{"--wait", "600"}, "\nWaiting 600 seconds...\n", SIGTERM},
        // Standard input is closed, so no key can end the wait; the signal still does.
        {{"--key"}, "Press any key to stop the server\n", SIGINT},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ServerProcess process(c.arguments, isolatedEnvironment(dir));
        ASSERT_TRUE(process.waitForOutput(c.running)) << process.output();
        process.signal(c.signal);
        EXPECT_EQ(process.finish(), 0) << process.output();
        EXPECT_NE(process.output().find("VqServer has stopped"), std::string::npos) << process.output();
    }
}

namespace
{

// A datagram socket standing in for systemd's notification socket.
class NotifySocket
{
public:
    explicit NotifySocket(const fs::path& path) : m_path(path.string())
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    ~NotifySocket() { ::close(m_fd); }
    const std::string& path() const { return m_path; }

    // The next notification; empty when none arrives within the limit (a failing server, not a timing check).
    std::string next()
    {
        pollfd fd{m_fd, POLLIN, 0};
        if (::poll(&fd, 1, 30000) != 1)
            return {};
        std::array<char, 4096> buffer{};
        ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
    }

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace

TEST(ServerExecutable, RunsAsServiceUnderTheNotificationSocket)
{
    TempDir dir;
    NotifySocket notify(dir.path() / "notify");
    std::vector<std::string> environment = isolatedEnvironment(dir);
    environment.push_back("NOTIFY_SOCKET=" + notify.path());
    environment.push_back("VQ_Server_LoggingLevel=1");
    ServerProcess process({}, environment);

    EXPECT_EQ(notify.next(), "STATUS=Starting");
    EXPECT_EQ(notify.next(), "READY=1\nSTATUS=Running");

    process.signal(SIGUSR1);
    EXPECT_EQ(notify.next(), "STATUS=Pausing\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.next(), "STATUS=Paused");
    process.signal(SIGUSR2);
    EXPECT_EQ(notify.next(), "STATUS=Continuing");
    EXPECT_EQ(notify.next(), "READY=1\nSTATUS=Running");
    process.signal(SIGTERM);
    EXPECT_EQ(notify.next(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.next(), "STOPPING=1\nSTATUS=Stopped");
    EXPECT_EQ(process.finish(), 0);
}

TEST(ServerExecutable, WithoutArgumentsOrServiceManagerRunsInTheConsole)
{
    TempDir dir;
    ServerProcess process({}, isolatedEnvironment(dir));
    ASSERT_TRUE(process.waitForOutput("Press any key to stop the server\n")) << process.output();
    process.signal(SIGTERM);
    EXPECT_EQ(process.finish(), 0) << process.output();
}

namespace
{

// A stand-in for systemctl: a unit is running once started and inactive once stopped.
fs::path writeFakeSystemctl(const TempDir& dir)
{
    fs::path systemctl = dir.path() / "systemctl";
    {
        std::ofstream script(systemctl);
        script << "#!/bin/sh\n"
                  "dir=$(dirname \"$0\")\n"
                  "case \"$1\" in\n"
                  "  start) rm -f \"$dir/stopped\" ;;\n"
                  "  stop) touch \"$dir/stopped\" ;;\n"
                  "  show) if [ -f \"$dir/stopped\" ]; then echo inactive; else echo active; fi ;;\n"
                  "esac\n"
                  "exit 0\n";
    }
    fs::permissions(systemctl, fs::perms::owner_all);
    return systemctl;
}

}  // namespace

TEST(ServerExecutable, InstallsAndStartsANamedServiceThroughSystemctl)
{
    TempDir dir;
    fs::path systemctl = writeFakeSystemctl(dir);
    std::vector<std::string> environment = isolatedEnvironment(dir);
    environment.push_back("VQ_Service_Systemctl=" + systemctl.string());

    RunResult installed = run({"--install", "--start", "--name", "Other"}, environment);
    EXPECT_EQ(installed.exitCode, 0) << installed.output;
    EXPECT_NE(installed.output.find("Service \"Other\" installed successfully.\nService start pending...\n"
                                    "Service \"Other\" started successfully.\r\n"),
              std::string::npos)
        << installed.output;
    std::ifstream unit(dir.path() / "units" / "Other.service");
    std::string unitText((std::istreambuf_iterator<char>(unit)), std::istreambuf_iterator<char>());
    EXPECT_NE(unitText.find("ExecStart=\"" + fs::canonical(VQ_SERVER_EXE).string() + "\"\n"), std::string::npos)
        << unitText;

    // The name comes from the configuration when the command line gives none.
    environment.push_back("VQ_Server_Name=Other");
    RunResult again = run({"-i"}, environment);
    EXPECT_EQ(again.exitCode, 255);
    EXPECT_NE(again.output.find("CreateService has failed. The specified service already exists (1073)"),
              std::string::npos)
        << again.output;

    RunResult removed = run({"--uninstall"}, environment);
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_NE(removed.output.find("Service currently active. Stopping service...\nService \"Other\" successfully removed.\n"),
              std::string::npos)
        << removed.output;
    EXPECT_FALSE(fs::exists(dir.path() / "units" / "Other.service"));
}

TEST(ServerExecutable, AScheduledInstallationRunsAtTheNextStartOfTheServer)
{
    TempDir dir;
    std::vector<std::string> environment = isolatedEnvironment(dir);
    environment.push_back("VQ_Service_Systemctl=" + writeFakeSystemctl(dir).string());
    RunResult scheduled = run({"--schedule", "--name", "Later"}, environment);
    EXPECT_EQ(scheduled.exitCode, 0) << scheduled.output;
    fs::path marker = dir.path() / "units" / ".vqserver-scheduled" / "Later";
    ASSERT_TRUE(fs::exists(marker));
    // Other calls of the program leave it for the server's start.
    EXPECT_EQ(run({"--help"}, environment).exitCode, 0);
    ASSERT_TRUE(fs::exists(marker));

    NotifySocket notify(dir.path() / "notify");
    environment.push_back("NOTIFY_SOCKET=" + notify.path());
    ServerProcess process({}, environment);
    EXPECT_EQ(notify.next(), "STATUS=Starting");
    process.signal(SIGTERM);
    EXPECT_EQ(process.finish(), 0);
    EXPECT_NE(process.output().find("Service \"Later\" installed successfully.\n"), std::string::npos)
        << process.output();
    EXPECT_TRUE(fs::exists(dir.path() / "units" / "Later.service"));
    EXPECT_FALSE(fs::exists(marker));
}
