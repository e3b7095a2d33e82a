#pragma once

// The built server run as a child process by the tests that drive the whole program.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/HttpTestPeer.h"
#include "support/MariaDbFixture.h"

extern char** environ;

namespace servertest
{

// The server as a child process. Its output goes to a pipe, or to a file when the test leaves the server
// running unattended: nobody then reads a pipe, which would fill up and hold the server still.
class ServerProcess
{
public:
    // The launcher's words go before the program's (a test host's "ip netns exec NAME", which runs the program
    // in place of itself, so that the process is still the server's).
    ServerProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                  std::optional<std::filesystem::path> outputFile = std::nullopt,
                  const std::vector<std::string>& launcher = {})
        : m_outputFile(std::move(outputFile))
    {
        // A restart may write to the file of the run before it: only what this process adds is its output.
        std::error_code noFile;
        if (m_outputFile)
            m_outputStart = std::filesystem::file_size(*m_outputFile, noFile);
        if (noFile)
            m_outputStart = 0;
        std::vector<std::string> words = launcher;
        words.emplace_back(VQ_SERVER_EXE);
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

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int fds[2] = {-1, -1};
        if (m_outputFile)
        {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_outputFile->c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0644);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        else
        {
            EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
            posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        }
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        EXPECT_EQ(::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!m_outputFile)
        {
            ::close(fds[1]);
            m_output = fds[0];
        }
    }
    ~ServerProcess()
    {
        if (m_pid > 0 && !m_exited)
        {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        if (m_output >= 0)
            ::close(m_output);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void signal(int number) { ::kill(m_pid, number); }
    pid_t pid() const noexcept { return m_pid; }

    // Reads the output to its end and waits for the exit; the exit status, or -1 when killed by a signal.
    int finish()
    {
        if (m_output >= 0)
        {
            std::array<char, 4096> buffer{};
            for (;;)
            {
                ssize_t n = ::read(m_output, buffer.data(), buffer.size());
                if (n > 0)
                    m_text.append(buffer.data(), static_cast<std::size_t>(n));
                else if (n < 0 && errno == EINTR)
                    continue;
                else
                    break;
            }
        }
        if (!m_exited)
            ::waitpid(m_pid, &m_status, 0);
        m_exited = true;
        readOutputFile();
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    }

    // Reads output until the fragment appears (or the output ends: the process ended, or, for output to a
    // file, two minutes passed).
    bool waitForOutput(const std::string& fragment)
    {
        if (m_outputFile)
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
            for (;;)
            {
                readOutputFile();
                if (m_text.find(fragment) != std::string::npos)
                    return true;
                if (m_exited || std::chrono::steady_clock::now() > deadline || reapedWithoutWaiting())
                {
                    readOutputFile();
                    return m_text.find(fragment) != std::string::npos;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        std::array<char, 4096> buffer{};
        while (m_text.find(fragment) == std::string::npos)
        {
            ssize_t n = ::read(m_output, buffer.data(), buffer.size());
            if (n > 0)
                m_text.append(buffer.data(), static_cast<std::size_t>(n));
            else if (!(n < 0 && errno == EINTR))
                return false;
        }
        return true;
    }

    // The output read so far (all of it, for output to a file).
    const std::string& output()
    {
        readOutputFile();
        return m_text;
    }

private:
    bool reapedWithoutWaiting()
    {
        if (::waitpid(m_pid, &m_status, WNOHANG) != m_pid)
            return false;
        m_exited = true;
        return true;
    }

    void readOutputFile()
    {
        if (!m_outputFile)
            return;
        std::ifstream in(*m_outputFile);
        in.seekg(static_cast<std::streamoff>(m_outputStart));
        m_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    pid_t m_pid = -1;
    int m_output = -1;
    bool m_exited = false;
    int m_status = 0;
    std::optional<std::filesystem::path> m_outputFile;
    std::uintmax_t m_outputStart = 0;
    std::string m_text;
};

struct RunResult
{
    int exitCode;
    std::string output;
};

inline RunResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    ServerProcess process(arguments, environment);
    int code = process.finish();
    return {code, process.output()};
}

// The settings that point the program at a database of the test server, given through the environment as an
// administrator could.
inline std::vector<std::string> databaseEnvironment(const vqtest::MariaDbDatabase& database)
{
    const auto& server = vqtest::MariaDbServer::fromEnvironment();
    return {"VQ_Database_DBMS=MySQL", "VQ_MySql_Server=tcp://127.0.0.1:" + std::to_string(server.port),
            "VQ_MySql_Database=" + database.name(), "VQ_MySql_User=" + server.user,
            "VQ_MySql_Password=" + server.password};
}

// Where a test server keeps its files and listens. The common settings come from it: its files below the
// folder, its log on its output only, none of the management console's services, the listeners and the test
// database. Without a secure console port the console listens on plain HTTP only; with one, it presents the
// certificate, as the agents' listener does. Each test adds its own settings after these.
struct ServerSetup
{
    std::filesystem::path folder{};
    // A PKCS#12 file with the password "secret"; none leaves the listeners without one.
    std::string certificate{};
    std::uint16_t webPort = 0;
    std::uint16_t secureWebPort = 0;
    std::uint16_t agentsPort = 0;
    // The connect API's port on 127.0.0.1; 0 takes a free one, so that test servers running side by side do
    // not compete for the default port.
    std::uint16_t connectPort = 0;
    // No level keeps the server's own.
    std::optional<int> loggingLevel = 0;
};

inline std::vector<std::string> serverEnvironment(const ServerSetup& setup, const vqtest::MariaDbDatabase& database)
{
    std::vector<std::string> result = {"VQ_DATA_DIR=" + (setup.folder / "data").string(),
                                       "VQ_Service_UnitDirectory=" + (setup.folder / "units").string(),
                                       "VQ_Server_LogToFile=0"};
    if (setup.loggingLevel)
        result.push_back("VQ_Server_LoggingLevel=" + std::to_string(*setup.loggingLevel));
    result.insert(result.end(),
                  {"VQ_Server_TalisoUsers=false", "VQ_Server_TalisoGroups=false", "VQ_Server_TalisoLogs=false"});
    if (setup.secureWebPort == 0)
        result.push_back("VQ_Server_useUnsecureConnection=1");
    result.push_back("VQ_Server_PortForWeb=" + std::to_string(setup.webPort));
    result.push_back("VQ_Server_PortForSecureWeb=" + std::to_string(setup.secureWebPort));
    if (setup.secureWebPort != 0)
        result.insert(result.end(), {"VQ_Server_CertificateFileForWeb=" + setup.certificate,
                                     "VQ_Server_CertificatePasswordForWeb=secret"});
    result.push_back("VQ_Server_PortForAgents=" + std::to_string(setup.agentsPort));
    if (!setup.certificate.empty())
        result.insert(result.end(), {"VQ_Server_CertificateFileForAgents=" + setup.certificate,
                                     "VQ_Server_CertificatePasswordForAgents=secret"});
    result.push_back("VQ_ServerKorvanConnectGrpc_addrUri=https://127.0.0.1:" +
                     std::to_string(setup.connectPort != 0 ? setup.connectPort : vqtest::freeLocalPort()));
    for (std::string& entry : databaseEnvironment(database))
        result.push_back(std::move(entry));
    return result;
}

// A query's answer without its closing newlines: the value, or the tab-separated fields, of a one-row answer.
template <typename Database>
std::string queryValue(const Database& database, const std::string& sql)
{
    std::string text = database.query(sql);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A call of the console's REST routes on a plain HTTP listener, as the web console sends it; the token, when
// there is one, is the session's.
inline httptest::RawReply consoleCall(std::uint16_t port, const std::string& method, const std::string& path,
                                      const std::string& body = "", const std::string& token = "")
{
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: console\r\n";
    if (!token.empty())
        request += "Authorization: Bearer " + token + "\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return httptest::roundTrip(port, request);
}

// A console login on a plain HTTP listener: the session's token (a failure, and empty, when refused).
inline std::string consoleLogin(std::uint16_t port, const std::string& user, const std::string& password)
{
    const auto reply = consoleCall(port, "POST", "/FRONTEND/LOGIN",
                                   R"({"username": ")" + user + R"(", "password": ")" + password + R"("})");
    EXPECT_EQ(reply.status(), 200) << reply.bytes;
    return reply.header("X-Security-Token").value_or("");
}

// The command line of the fake identity server of tests/web/auth over TLS with the given certificate and key,
// keeping its requests and reading its control file in folder; its client is "vq-console" with the secret
// "vq-secret".
inline std::vector<std::string> identityServerPeerCommand(const std::string& certificate, const std::string& key,
                                                          const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    return {"/usr/bin/python3",
            VQ_SOURCE_DIR "/tests/web/auth/identity_server_peer.py",
            "--tls",
            certificate,
            key,
            "--dir",
            folder.string(),
            "--client-id",
            "vq-console",
            "--client-secret",
            "vq-secret"};
}

// The settings that make the server the client "vq-console" of that fake identity server on 127.0.0.1, its
// certificate taken unchecked.
inline std::vector<std::string> identityServerEnvironment(std::uint16_t port)
{
    return {"VQ_IdentityServerClient_Enabled=true",
            "VQ_IdentityServerClient_Host=localhost",
            "VQ_IdentityServerClient_Port=" + std::to_string(port),
            "VQ_IdentityServerClient_VerifyCert=false",
            "VQ_IdentityServerClient_ClientId=vq-console",
            "VQ_IdentityServerClient_ClientSecret=vq-secret"};
}

// How many times the fragment appears in a text (a server's output, say), overlapping ones included.
inline std::size_t occurrences(const std::string& text, const std::string& fragment)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
        ++count;
    return count;
}

// The standard output of a shell command.
inline std::string shell(const std::string& command)
{
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        output.append(buffer.data(), n);
    return output;
}

// An agent's status poll on the agents' TLS listener, as an agent of version 4.2.100 sends it: the answer body
// (the jobs waiting for the computer), empty when none came within that many seconds. The server may hold a poll
// open until it has something for the computer.
inline std::string agentStatusPoll(std::uint16_t agentsPort, const std::string& computer, int seconds)
{
    return shell("curl -sk --max-time " + std::to_string(seconds) +
                 " -X POST --data '{\"ping\":{\"major\":4,\"minor\":2,\"build\":100}}' https://127.0.0.1:" +
                 std::to_string(agentsPort) + "/CONTROL/STATUS/" + computer);
}

// A request sent again while the server answers 503, as an agent does (the agents' listener gives the database
// one second, and on a cluster another client's schema change can stall it longer): the last status.
template <typename Send>
int resendWhileUnavailable(Send&& send, std::chrono::steady_clock::duration bound)
{
    int status = 0;
    vqtest::eventually(
        [&] {
            status = send();
            return status != 503;
        },
        bound);
    return status;
}

// An agent's first contact, repeated until the server has the computer (false when it never had within a minute).
// The poll registers a new computer, but one whose registration met the database away for a moment (on a
// cluster, a stall behind another client's schema change outlasts the agents' listener's short wait) stays
// unknown, and its uploads are refused until it polls again, as a real agent does.
template <typename Database>
bool registerComputer(std::uint16_t agentsPort, const std::string& computer, const Database& database)
{
    return vqtest::eventually(
        [&] {
            agentStatusPoll(agentsPort, computer, 2);
            return queryValue(database, "SELECT COUNT(*) FROM clients_groups WHERE is_group = 0 AND name = '" +
                                            computer + "'") != "0";
        },
        std::chrono::minutes(1));
}

}  // namespace servertest
