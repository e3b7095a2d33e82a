#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/Eventually.h"
#include "support/FreePort.h"
#include "support/TempDir.h"

extern char** environ;

namespace vqtest
{

// A MariaDB server of the test's own, on a port of its own, that the test may freeze (SIGSTOP), thaw, kill
// (SIGKILL) and start again on the same data: what outage tests need and the shared test server cannot give.
class PrivateMariaDb
{
public:
    // By default on 127.0.0.1 of this host; a test host's launcher and address put it on another. The server
    // options are added to those of every start (--ssl-cert=..., for a server that speaks TLS).
    explicit PrivateMariaDb(std::vector<std::string> launcher = {}, std::string bindAddress = "127.0.0.1",
                            std::vector<std::string> serverOptions = {})
        : m_port(freeLocalPort()),
          m_launcher(std::move(launcher)),
          m_bindAddress(std::move(bindAddress)),
          m_serverOptions(std::move(serverOptions))
    {
        std::filesystem::create_directories(m_dir.path() / "tmp");
        const std::string user = ::getuid() == 0 ? " --user=root" : "";
        const std::string d = m_dir.path().string();
        m_installed =
            std::system(("mariadb-install-db --no-defaults" + user + " --tmpdir=" + d + "/tmp --datadir=" + d +
                         "/data --auth-root-authentication-method=socket --skip-test-db >" + d + "/install.log 2>&1")
                            .c_str()) == 0;
    }
    ~PrivateMariaDb()
    {
        resume();
        stop();
    }
    PrivateMariaDb(const PrivateMariaDb&) = delete;
    PrivateMariaDb& operator=(const PrivateMariaDb&) = delete;

    bool installed() const { return m_installed; }
    std::uint16_t port() const { return m_port; }

    // Starts the server and waits until its socket answers.
    bool start()
    {
        const std::string d = m_dir.path().string();
        std::vector<std::string> args = m_launcher;
        args.insert(args.end(),
                    {"mariadbd", "--no-defaults", "--datadir=" + d + "/data", "--socket=" + d + "/s.sock",
                     "--port=" + std::to_string(m_port), "--tmpdir=" + d + "/tmp", "--bind-address=" + m_bindAddress,
                     "--skip-log-bin", "--log-error=" + d + "/error.log", "--pid-file=" + d + "/m.pid",
                     "--max-connections=500", "--innodb-flush-log-at-trx-commit=2", "--innodb-buffer-pool-size=64M"});
        args.insert(args.end(), m_serverOptions.begin(), m_serverOptions.end());
        if (::getuid() == 0)
            args.push_back("--user=root");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            return false;
        return eventually(
                   [this] {
                       int status = 0;
                       if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
                       {
                           m_pid = -1;
                           return true;
                       }
                       return sql("SELECT 1") == "1\n";
                   },
                   std::chrono::seconds(180)) &&
               m_pid > 0;
    }

    // Starts the server as start() does, on another free port after each start it did not survive: a port
    // picked free can be taken before the server binds it. For a server whose port nothing holds yet.
    bool startOnAFreePort(int attempts)
    {
        for (int attempt = 0; attempt < attempts; ++attempt)
        {
            if (attempt > 0)
                m_port = freeLocalPort();
            if (start())
                return true;
            stop();
        }
        return false;
    }

    // Freezes the server: connections are still accepted by the system, and nothing answers them.
    void pause()
    {
        if (m_pid > 0 && !m_paused)
            m_paused = ::kill(m_pid, SIGSTOP) == 0;
    }
    void resume()
    {
        if (m_pid > 0 && m_paused)
            ::kill(m_pid, SIGCONT);
        m_paused = false;
    }
    // Ends the server at once, as a crash would.
    void kill()
    {
        resume();
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    // Runs SQL as the server's root through its socket; the output of the mariadb client in batch mode.
    std::string sql(const std::string& text) const
    {
        const std::string command = client(text) + " 2>/dev/null";
        std::string output;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        if (!pipe)
            return output;
        std::array<char, 4096> buffer{};
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
            output.append(buffer.data(), n);
        return output;
    }

    // Runs SQL as sql() does; whether the client ran every statement.
    bool execute(const std::string& text) const
    {
        return std::system((client(text) + " >/dev/null 2>&1").c_str()) == 0;
    }

    std::string errorLog() const
    {
        std::ifstream in(m_dir.path() / "error.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string client(const std::string& text) const
    {
        return "mariadb --no-defaults --protocol=socket --socket=" + (m_dir.path() / "s.sock").string() +
               " -uroot -N -B -e \"" + text + "\"";
    }

    // In memory where there is room: the install and the schemas create and sync files by the hundred.
    TempDir m_dir{"vq-private-db", TempDir::memoryParent()};
    std::uint16_t m_port;
    std::vector<std::string> m_launcher;
    std::string m_bindAddress;
    std::vector<std::string> m_serverOptions;
    pid_t m_pid = -1;
    bool m_paused = false;
    bool m_installed = false;
};

}  // namespace vqtest
