/*
 * Gives each test its own MariaDB database and runs SQL in it through the command-line client.
 * Server details are read from the environment once and shared by the client runs and the
 * connection settings. Creating, emptying, querying and dropping a database all go through
 * queryServer(), which writes the SQL to a temporary script, runs the client on it and turns a
 * failure into an exception.
 */
#include "MariaDbFixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vqtest
{
namespace
{

std::string requireVariable(const char* name)
{
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as missing.
    if (!value || !*value)
        throw std::runtime_error(std::string("The database tests need the environment variable ") + name +
                                 " (source /tmp/vq-dev-db/env.sh or run scripts/test)");
    return value;
}

// Wraps the text in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
    {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

}  // namespace

const MariaDbServer& MariaDbServer::fromEnvironment()
{
    // Initialised once, on first use, even with several threads. If a variable is missing the
    // exception leaves it uninitialised, so the next call tries again.
    static const MariaDbServer server = [] {
        MariaDbServer s;
        s.host = requireVariable("VQ_TEST_MYSQL_HOST");
        s.port = static_cast<std::uint16_t>(std::stoi(requireVariable("VQ_TEST_MYSQL_PORT")));
        s.socket = requireVariable("VQ_TEST_MYSQL_SOCKET");
        s.user = requireVariable("VQ_TEST_MYSQL_USER");
        s.password = requireVariable("VQ_TEST_MYSQL_PASSWORD");
        return s;
    }();
    return server;
}

namespace
{

// One run of the command-line client over a script; the status is the client's exit status.
int runClient(const std::string& sql, const std::string& database, std::string& output)
{
    const MariaDbServer& server = MariaDbServer::fromEnvironment();
    // The password travels in the client's environment, not on its command line.
    ::setenv("MYSQL_PWD", server.password.c_str(), 1);
    char scriptPath[] = "/tmp/vq-db-sql-XXXXXX";
    // mkstemp replaces the X characters in scriptPath, so from here on the array holds the real
    // file name.
    const int fd = ::mkstemp(scriptPath);
    if (fd < 0)
        throw std::runtime_error("Cannot create a temporary SQL file");
    {
        // The inner block closes the stream, which flushes the SQL to disk before the client reads
        // it.
        std::ofstream script(scriptPath);
        script << sql;
    }
    ::close(fd);
    std::string command = "mariadb --no-defaults --protocol=tcp -h " + shellQuote(server.host) + " -P " +
                          std::to_string(server.port) + " -u " + shellQuote(server.user) + " -N -B";
    if (!database.empty())
        command += " -D " + shellQuote(database);
    // Error text joins the normal output because queryServer() searches it for the deadlock
    // message.
    command += std::string(" < ") + scriptPath + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
    {
        ::unlink(scriptPath);
        throw std::runtime_error("Cannot run the mariadb client");
    }
    output.clear();
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    // pclose returns a wait status, not the bare exit code, so callers should only compare it with
    // zero.
    const int status = ::pclose(pipe);
    ::unlink(scriptPath);
    return status;
}

// A script of one statement: a retry cannot run again what an earlier statement already committed.
bool isSingleStatement(const std::string& sql)
{
    // Finds the last character that is neither blank nor semicolon; a first semicolon after it
    // merely ends the statement. In "SELECT 1;" last is 7 and the semicolon is at 8, so it is
    // single. In "A; B" the semicolon at 1 comes before 3, so it is not. A semicolon inside a
    // string literal counts too, which only costs the retry.
    const auto last = sql.find_last_not_of(" \t\r\n;");
    return last == std::string::npos || sql.find(';') == std::string::npos || sql.find(';') > last;
}

}  // namespace

std::string MariaDbDatabase::queryServer(const std::string& sql, const std::string& database)
{
    // On a Galera cluster a statement that meets a replicated write to the same rows loses certification and
    // is rolled back whole with a deadlock error, which the cluster's clients are to retry.
    constexpr int kAttempts = 5;
    std::string output;
    for (int attempt = 1;; ++attempt)
    {
        if (runClient(sql, database, output) == 0)
            return output;
        const bool certificationLost = output.find("ERROR 1213 (40001)") != std::string::npos;
        // Anything but a deadlock on a single statement fails at once; a deadlock is run up to
        // five times, without a pause between.
        if (!certificationLost || !isSingleStatement(sql) || attempt == kAttempts)
            throw std::runtime_error("mariadb client failed: " + output);
    }
}

MariaDbDatabase::MariaDbDatabase(std::string_view prefix)
{
    static std::atomic<unsigned> counter{0};
    std::random_device device;
    // The process id separates test programs running at once, the counter separates databases
    // within one program, and the random part helps when a process id comes round again.
    m_name = std::string("vqt_") + std::string(prefix) + "_" + std::to_string(::getpid()) + "_" +
             std::to_string(counter++) + "_" + std::to_string(device() % 100000);
    create();
}

// Without IF NOT EXISTS, a name already taken raises an error instead of sharing another test's
// database.
void MariaDbDatabase::create() const
{
    queryServer("CREATE DATABASE `" + m_name + "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
}

MariaDbDatabase::~MariaDbDatabase()
{
    // A destructor that lets an exception out ends the program, so a failed drop is ignored and
    // the database stays behind.
    try
    {
        queryServer("DROP DATABASE IF EXISTS `" + m_name + "`");
    }
    catch (...)
    {
    }
}

void MariaDbDatabase::empty() const
{
    // Dropping the whole database saves listing its objects. If create() then throws, no database
    // of this name exists.
    queryServer("DROP DATABASE IF EXISTS `" + m_name + "`");
    create();
}

std::string MariaDbDatabase::query(const std::string& sql) const
{
    return queryServer(sql, m_name);
}

dbc::ConnectionSettings MariaDbDatabase::settings() const
{
    const MariaDbServer& server = MariaDbServer::fromEnvironment();
    dbc::ConnectionSettings s;
    s.host = server.host;
    s.port = server.port;
    s.user = server.user;
    s.password = server.password;
    s.database = m_name;
    return s;
}

dbc::ConnectionSettings MariaDbDatabase::serverSettings() const
{
    dbc::ConnectionSettings s = settings();
    s.database.clear();
    return s;
}

}  // namespace vqtest
