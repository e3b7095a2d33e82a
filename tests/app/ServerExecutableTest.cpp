// Runs the built server as a process: the command line's outputs and exit codes, the console run's waits and
// stop signals, and the service mode under a stand-in of systemd's notification socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"
#include "support/PrivateMariaDb.h"
#include "support/TempDir.h"
#include "tests/app/ServerProcess.h"

namespace
{

namespace fs = std::filesystem;

using vqtest::eventually;
using vqtest::freeLocalPort;
using vqtest::PrivateMariaDb;
using vqtest::TempDir;

using servertest::databaseEnvironment;
using servertest::run;
using servertest::RunResult;
using servertest::ServerProcess;
using servertest::shell;

// Settings that keep the server's files in a test folder.
std::vector<std::string> isolatedEnvironment(const TempDir& dir);

// The console and the agents on one plain listener on a port the system picks: no certificate is needed and no
// two runs compete for a port.
std::vector<std::string> plainListenerEnvironment()
{
    return {"VQ_Server_useUnsecureConnection=1", "VQ_Server_PortForWeb=0", "VQ_Server_PortForSecureWeb=0",
            "VQ_Server_PortForAgents=0"};
}

// One database per test program, created by the program itself the first time a test needs it.
const vqtest::MariaDbDatabase& serverDatabase()
{
    static const vqtest::MariaDbDatabase database("server");
    static const bool created = [] {
        TempDir dir;
        std::vector<std::string> environment = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                                "VQ_Server_LogToFile=0"};
        for (auto& entry : plainListenerEnvironment())
            environment.push_back(entry);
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
    // As a service the server works with the management console unless told otherwise; there is no console here,
    // and these tests are about the process.
    return servertest::serverEnvironment({.folder = dir.path(), .loggingLevel = std::nullopt}, serverDatabase());
}

}  // namespace

TEST(ServerExecutable, HelpListsTheOptionsAndSucceeds)
{
    RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const char* fragment : {"VqServer v", "usage:", "-h [ --stop ]", "--installOrSchedule",
                                 "-w [ --wait ] Seconds", "--dbms DbmsName", "dumps REST interface to text file"})
        EXPECT_NE(result.output.find(fragment), std::string::npos) << fragment << "\n" << result.output;
    EXPECT_EQ(result.output.find("Starting VqServer"), std::string::npos);
}

// The identification is the SHA-1 of the computer's canonical name in UTF-16LE; python computes it here
// from the same system calls, without the server's code.
TEST(ServerExecutable, TelemetryIdPrintsThisMachinesIdentificationAndSucceeds)
{
    const std::string expected =
        shell("/usr/bin/python3 -c \"import hashlib, socket\n"
              "host = socket.gethostname()\n"
              "try:\n"
              "    name = socket.getaddrinfo(host, None, socket.AF_UNSPEC, socket.SOCK_STREAM, 0,"
              " socket.AI_CANONNAME)[0][3] or host\n"
              "except OSError:\n"
              "    name = host\n"
              "print(hashlib.sha1(name.encode('utf-16-le')).hexdigest(), end='')\"");
    ASSERT_EQ(expected.size(), 40u) << expected;
    TempDir dir;
    // No database is given: nothing of the server is built for it, and nothing else is printed.
    RunResult result =
        run({"--telemetryId"}, {"VQ_DATA_DIR=" + (dir.path() / "data").string(), "VQ_Server_LogToFile=0"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output, expected);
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
    for (const Case& c : cases)
    {
        RunResult result = run(c.arguments, isolatedEnvironment(dir));
        EXPECT_EQ(result.exitCode, 255) << c.expected;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("usage:") != std::string::npos, c.withHelp) << result.output;
    }

    // A database server that cannot be reached fails the creation, after the retries give up.
    std::vector<std::string> unreachable = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                            "VQ_Server_LogToFile=0",
                                            "VQ_Database_RetryFirstDelay=10ms",
                                            "VQ_Database_DBMS=MySQL",
                                            "VQ_MySql_Server=tcp://127.0.0.1:1",
                                            "VQ_MySql_Database=nowhere",
                                            "VQ_MySql_User=nobody",
                                            "VQ_MySql_Password=none"};
    RunResult result = run({"--databaseSchemasCreate"}, unreachable);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_NE(result.output.find("Database update failed"), std::string::npos) << result.output;
}

TEST(ServerExecutable, DatabaseSchemasCreateBuildsTheDatabaseOnTheServer)
{
    const vqtest::MariaDbDatabase& database = serverDatabase();
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'dbVersion'"), "V1.2-20261220\n");

    // Updating an up-to-date database succeeds and keeps its version.
    TempDir dir;
    RunResult again = run({"--databaseTablesUpdate", "--wait", "1"}, isolatedEnvironment(dir));
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(database.query("SELECT value FROM config WHERE name = 'dbVersion'"), "V1.2-20261220\n");
}

// The database preparation's report, thousands of lines, has a file of its own beside the other database reports;
// the server's log says in one line where it is.
TEST(ServerExecutable, TheDatabaseUpdateReportIsAFileOfItsOwn)
{
    TempDir dir;
    std::vector<std::string> environment;
    for (const std::string& entry : isolatedEnvironment(dir))
        if (entry.rfind("VQ_Server_LogToFile=", 0) != 0)
            environment.push_back(entry);
    environment.push_back("VQ_Server_LogToFile=1");
    RunResult result = run({"--databaseTablesUpdate", "--wait", "1"}, environment);
    EXPECT_EQ(result.exitCode, 0) << result.output;

    const fs::path logs = dir.path() / "data" / "Korvan" / "Sentivar Server" / "Logs";
    const fs::path report = logs / "database_preparation.log";
    std::string log;
    for (const auto& entry : fs::directory_iterator(logs))
        if (entry.path().filename().string().rfind("VqServer-", 0) == 0)
            log += vqtest::readFile(entry.path());
    EXPECT_NE(log.find("Info: The database preparation's report is in " + report.string() + "\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("\"help\": ["), std::string::npos) << log;
    EXPECT_EQ(log.find("Executing"), std::string::npos) << log;
    EXPECT_NE(log.find("VqServer has stopped"), std::string::npos) << log;

    const std::string text = vqtest::readFile(report);
    EXPECT_NE(text.find("\"help\": ["), std::string::npos) << text;
    EXPECT_NE(text.find("\"db_scheme_name\": \"" + serverDatabase().name() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"end_info\":{"), std::string::npos) << text;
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
    for (const Case& c : cases)
    {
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

// A configuration naming SQL Server stops every kind of start at once with one error that names the setting: the
// console run, both database commands and the service. The SQL Server settings it has would reach a listener
// here, which nothing connects to.
TEST(ServerExecutable, ASqlServerConfigurationStopsTheStartNamingTheSetting)
{
    TempDir dir;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::vector<std::string> environment = {"VQ_DATA_DIR=" + (dir.path() / "data").string(),
                                                  "VQ_Server_LogToFile=0",
                                                  "VQ_Server_TalisoUsers=false",
                                                  "VQ_Server_TalisoGroups=false",
                                                  "VQ_Server_TalisoLogs=false",
                                                  "VQ_Database_RetryFirstDelay=10ms",
                                                  "VQ_Database_DBMS=MicrosoftSQL",
                                                  "VQ_MicrosoftSql_Server=127.0.0.1," + port,
                                                  "VQ_MicrosoftSql_Driver=MariaDB Unicode",
                                                  "VQ_MicrosoftSql_Database=sentivar",
                                                  "VQ_MicrosoftSql_UseWindowsAuthentication=false",
                                                  "VQ_MicrosoftSql_User=vq",
                                                  "VQ_MicrosoftSql_Password=vq"};
    const std::string refusal =
        "Database.DBMS is MicrosoftSQL, but this server runs on MariaDB or MySQL only: set Database.DBMS to MySQL";
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--wait", "1"}, {"--databaseTablesUpdate", "--wait", "1"}, {"--databaseSchemasCreate", "--wait", "1"}})
    {
        RunResult result = run(arguments, environment);
        EXPECT_EQ(result.exitCode, 255) << arguments[0] << ": " << result.output;
        EXPECT_EQ(result.output, refusal) << arguments[0];
    }
    RunResult option = run({"--dbms", "MicrosoftSQL", "--wait", "1"},
                           {"VQ_DATA_DIR=" + (dir.path() / "data").string(), "VQ_Server_LogToFile=0"});
    EXPECT_EQ(option.exitCode, 255) << option.output;
    EXPECT_EQ(option.output, "The dbms option is MicrosoftSQL, but this server runs on MariaDB or MySQL only: give "
                             "--dbms MySQL or leave the option out");

    NotifySocket notify(dir.path() / "notify");
    std::vector<std::string> service = environment;
    service.push_back("NOTIFY_SOCKET=" + notify.path());
    ServerProcess process({}, service);
    process.finish();
    EXPECT_NE(process.output().find("Failed to build the essential server objects: " + refusal), std::string::npos)
        << process.output();
    EXPECT_EQ(process.output().find("Error", process.output().find(refusal)), std::string::npos) << process.output();

    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "something connected to the SQL Server";
    ::close(listener);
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
    EXPECT_NE(
        removed.output.find("Service currently active. Stopping service...\nService \"Other\" successfully removed.\n"),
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

namespace
{

// Everything the service writes to its log files below the data folder.
std::string serviceLog(const fs::path& dataDirectory)
{
    std::string text;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dataDirectory, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".log")
        {
            std::ifstream in(it->path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    return text;
}

bool logHas(const fs::path& dataDirectory, const std::string& fragment)
{
    return serviceLog(dataDirectory).find(fragment) != std::string::npos;
}

// "<status> <body>" of one HTTPS request made by curl; status 000 when nothing answers.
std::string httpsRequest(std::uint16_t port, const std::string& method, const std::string& path)
{
    return shell("curl -sk --max-time 20 -X " + method +
                 " -w ' %{http_code}' https://127.0.0.1:" + std::to_string(port) + path);
}

// The exit code once the process has ended within the deadline.
std::optional<int> exitWithin(ServerProcess& process, std::chrono::seconds deadline)
{
    std::optional<int> code;
    std::thread reader([&] { code = process.finish(); });
    bool ended = eventually([&] { return code.has_value(); }, deadline);
    if (!ended)
        process.signal(SIGKILL);
    reader.join();
    return ended ? code : std::nullopt;
}

}  // namespace

// The service whose database is down at start answers with the stand-by page over TLS, comes up by itself once
// the database is back, and stops cleanly.
TEST(ServerExecutable, StandsByWhileTheDatabaseIsDownAndStartsWhenItIsBack)
{
    PrivateMariaDb database;
    ASSERT_TRUE(database.installed());
    ASSERT_TRUE(database.start()) << database.errorLog();
    database.sql("CREATE USER 'vq'@'%' IDENTIFIED BY 'vq-standby'; GRANT ALL ON *.* TO 'vq'@'%'");

    TempDir dir;
    const fs::path data = dir.path() / "data";
    const std::uint16_t webPort = freeLocalPort();
    fs::create_directories(dir.path() / "web");
    {
        std::ofstream page(dir.path() / "web" / "sqlError.html");
        page << "<html>the database cannot be reached</html>";
    }
    const std::string d = dir.path().string();
    ASSERT_EQ(
        std::system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + "/key.pem -out " + d +
                     "/cert.pem -days 2 -subj /CN=localhost >/dev/null 2>&1 && openssl pkcs12 -export -inkey " + d +
                     "/key.pem -in " + d + "/cert.pem -out " + d + "/web.pfx -passout pass:standby-pw >/dev/null 2>&1")
                        .c_str()),
        0);
    std::vector<std::string> environment = {"VQ_DATA_DIR=" + data.string(),
                                            "VQ_Server_LogToFile=1",
                                            "VQ_Server_LoggingLevel=0",
                                            "VQ_Database_DBMS=MySQL",
                                            "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(database.port()),
                                            "VQ_MySql_Database=vq_standby",
                                            "VQ_MySql_User=vq",
                                            "VQ_MySql_Password=vq-standby",
                                            "VQ_Server_StartupDatabaseAttempts=1",
                                            "VQ_Server_PortForSecureWeb=" + std::to_string(webPort),
                                            "VQ_Server_PortForAgents=" + std::to_string(webPort),
                                            "VQ_Server_PortForWeb=" + std::to_string(freeLocalPort()),
                                            "VQ_Server_CertificateFileForWeb=" + d + "/web.pfx",
                                            "VQ_Server_CertificatePasswordForWeb=standby-pw",
                                            "VQ_Server_WebRoot=" + d + "/web",
                                            "VQ_Server_TalisoUsers=false",
                                            "VQ_Server_TalisoGroups=false",
                                            "VQ_Server_TalisoLogs=false"};
    // The stand-by's attempts start close together, and so do the retries of each attempt's connections, so
    // that the database's return is seen soon after it happens.
    environment.insert(environment.end(), {"VQ_Server_SQLServerTriesWaitTime=50", "VQ_Database_RetryFirstDelay=10ms"});
    {
        ServerProcess create({"--databaseSchemasCreate", "--dbms", "MySQL", "--wait", "1"}, environment);
        ASSERT_EQ(create.finish(), 0) << create.output() << serviceLog(data);
    }
    database.stop();
    fs::remove_all(data);

    NotifySocket notify(dir.path() / "notify");
    environment.push_back("NOTIFY_SOCKET=" + notify.path());
    ServerProcess process({}, environment);
    EXPECT_EQ(notify.next(), "STATUS=Starting");
    // The service is reported running while the stand-by server answers.
    ASSERT_EQ(notify.next(), "READY=1\nSTATUS=Running") << serviceLog(data);
    EXPECT_TRUE(logHas(data, "Cannot start VqServer")) << serviceLog(data);
    for (const char* method : {"GET", "POST"})
        for (const char* path : {"/", "/FRONTEND/LOGIN", "/some/other/file.js"})
            EXPECT_EQ(httpsRequest(webPort, method, path), "<html>the database cannot be reached</html> 200")
                << method << " " << path;
    EXPECT_FALSE(logHas(data, "VqServerSvc has started"));

    ASSERT_TRUE(database.start()) << database.errorLog();
    ASSERT_TRUE(eventually([&] { return logHas(data, "VqServerSvc has started"); }, std::chrono::seconds(120)))
        << serviceLog(data);
    EXPECT_EQ(notify.next(), "READY=1\nSTATUS=Running");
    // The application's own web console listener has taken the port over from the stand-by server.
    const std::string answer = httpsRequest(webPort, "GET", "/FRONTEND/LOGIN");
    EXPECT_EQ(answer.find("the database cannot be reached"), std::string::npos) << answer;
    EXPECT_NE(answer.substr(answer.size() - 3), "000") << answer;

    process.signal(SIGTERM);
    EXPECT_EQ(exitWithin(process, std::chrono::seconds(120)), 0) << serviceLog(data);
    EXPECT_TRUE(logHas(data, "VqServerSvc service has successfully stopped")) << serviceLog(data);
    EXPECT_EQ(httpsRequest(webPort, "GET", "/"), " 000");
}

// A stop that arrives while the first initialisation waits between database attempts ends those waits: the
// service stops at once instead of after the last attempt.
TEST(ServerExecutable, AStopDuringTheStartupDatabaseWaitsEndsTheService)
{
    TempDir dir;
    const fs::path data = dir.path() / "data";
    NotifySocket notify(dir.path() / "notify");
    std::vector<std::string> environment = {
        "VQ_DATA_DIR=" + data.string(), "VQ_Server_LogToFile=1", "VQ_Server_LoggingLevel=0", "VQ_Database_DBMS=MySQL",
        "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(freeLocalPort()), "VQ_MySql_Database=nowhere",
        "VQ_MySql_User=nobody", "VQ_MySql_Password=none",
        // The steps before the preparation try the database too: their
        // attempts come in a second instead of twelve, and the preparation's
        // waits still grow to minutes.
        "VQ_Database_RetryFirstDelay=100ms", "NOTIFY_SOCKET=" + notify.path()};
    ServerProcess process({}, environment);
    EXPECT_EQ(notify.next(), "STATUS=Starting");
    // The preparation step has failed once and waits before its next attempt.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string log = serviceLog(data);
            const std::size_t preparation = log.find("Initialisation: database preparation");
            return preparation != std::string::npos && log.find("and retrying", preparation) != std::string::npos;
        },
        std::chrono::seconds(120)))
        << serviceLog(data);
    process.signal(SIGTERM);
    // The retries alone would last several minutes.
    EXPECT_EQ(exitWithin(process, std::chrono::seconds(60)), 0) << serviceLog(data);
    EXPECT_EQ(notify.next(), "STOPPING=1\nSTATUS=Stopping\nEXTEND_TIMEOUT_USEC=1000000");
    EXPECT_EQ(notify.next(), "STOPPING=1\nSTATUS=Stopped");
    EXPECT_FALSE(logHas(data, "VqServerSvc has started"));
}

namespace
{

// The environment of an isolated server whose agents reach it over plain HTTP on the given port, and
// whose uploads need no status poll first.
std::vector<std::string> uploadingEnvironment(const TempDir& dir, std::uint16_t port)
{
    std::vector<std::string> environment;
    for (const std::string& entry : isolatedEnvironment(dir))
        if (entry.rfind("VQ_Server_PortForWeb=", 0) != 0)
            environment.push_back(entry);
    environment.push_back("VQ_Server_PortForWeb=" + std::to_string(port));
    environment.push_back("VQ_Server_ExcludeRemovedMachinesObjects=0");
    environment.push_back("VQ_Server_IsBackingUpUsed=1");
    // Nobody reads the output while the bundles are processed: no per-bundle lines.
    environment.push_back("VQ_Server_LoggingLevel=1");
    return environment;
}

// One process start, a minute old, of the given pid.
std::string uploadedBundle(std::uint32_t pid)
{
    const std::int64_t now = std::time(nullptr);
    vqtest::BundleBuilder bundle;
    const std::uint32_t directory = bundle.addPath(1, "\\Tools");
    const std::uint32_t image = bundle.addPath(directory, "\\tool" + std::to_string(pid) + ".exe");
    bundle.timestamp(now - 60).process(pid, image, now - 65).pid(pid).record([](pbEvents::Event& e) {
        e.mutable_startprocessrecord()->set_opcode(1);
    });
    return bundle.bytes();
}

}  // namespace

TEST(ServerExecutable, BundlesAdmittedBeforeAKillAreProcessedAfterTheRestart)
{
    TempDir dir;
    const std::uint16_t port = freeLocalPort();
    const std::vector<std::string> environment = uploadingEnvironment(dir, port);
    constexpr std::uint32_t kFirstPid = 7000;
    constexpr std::uint32_t kBundles = 30;
    // Bundle files under a storage tag, wherever the server keeps its data below the test folder.
    const auto filesBelow = [&](const std::string& tag) {
        // The server moves files while this walks: a walk that loses its way counts as not there yet.
        std::size_t count = 0;
        std::error_code error;
        for (fs::recursive_directory_iterator it(dir.path(), error), end; !error && it != end; it.increment(error))
            if (it->path().string().find("/" + tag + "/") != std::string::npos && it->is_regular_file(error))
                ++count;
        return error ? std::size_t{0} : count;
    };

    std::uint32_t admitted = 0;
    {
        ServerProcess server({"--wait", "300"}, environment);
        ASSERT_TRUE(server.waitForOutput("Data server has started")) << server.output();
        for (std::uint32_t i = 0; i < kBundles; ++i)
        {
            const std::string body = uploadedBundle(kFirstPid + i);
            const std::string request = "PUT /EVENTS/V2/killed-pc HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                        "close\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\n\r\n" + body;
            if (httptest::roundTrip(port, request).status() == 200)
                ++admitted;
        }
        // Killed while the last bundles wait for processing, without any chance to finish.
        server.signal(SIGKILL);
        EXPECT_EQ(server.finish(), -1);
    }
    ASSERT_EQ(admitted, kBundles);
    // At the kill every admitted bundle was on disk, processed or waiting.
    EXPECT_EQ(filesBelow("UnprocessedEvents") + filesBelow("EventsBackup"), kBundles);

    ServerProcess restarted({"--wait", "300"}, environment);
    ASSERT_TRUE(restarted.waitForOutput("Data server has started")) << restarted.output();
    // Every bundle is processed once: archived as a backup, none left behind.
    EXPECT_TRUE(eventually([&] {
        return filesBelow("UnprocessedEvents") == 0 && filesBelow("EventsBackup") == kBundles;
    })) << filesBelow("UnprocessedEvents")
        << " unprocessed, " << filesBelow("EventsBackup") << " backed up";
    EXPECT_EQ(filesBelow("CorruptedPackages"), 0u);
    restarted.signal(SIGTERM);
    restarted.finish();
}
