/*
 * Starts a child process with its standard output on a pipe and blocks in the constructor until
 * the child has written its port, so a constructed object means a peer that has announced itself.
 * The destructor ends the child and reaps it.
 */
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace vqtest
{

// A peer program (a Python script, say) that listens on 127.0.0.1 and writes its port as the first
// line of its standard output. Stopped with SIGTERM when the object goes.
class ScriptPeer
{
public:
    explicit ScriptPeer(const std::vector<std::string>& args)
    {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child the write end becomes standard output, and the read end is closed because
        // only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<char*> argv;
        // The pointers borrow the strings of args, which outlive the spawn call.
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // No PATH search is made, so the first argument must be the path of the program.
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed too; while it was open, readLine would get no end of
        // file from a dead peer.
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_output = pipeFds[0];
        if (spawned != 0)
        {
            m_pid = -1;
            throw std::runtime_error("cannot start " + args.front());
        }
        m_port = static_cast<std::uint16_t>(std::stoi(readLine(20'000)));
    }

    ~ScriptPeer()
    {
        if (m_pid > 0)
        {
            ::kill(m_pid, SIGTERM);
            // Waiting leaves no zombie, but it has no time limit: the peer must end on SIGTERM.
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        if (m_output >= 0)
            ::close(m_output);
    }

    ScriptPeer(const ScriptPeer&) = delete;
    ScriptPeer& operator=(const ScriptPeer&) = delete;

    std::uint16_t port() const { return m_port; }

private:
    // Reads byte by byte up to the newline, which is dropped: "8080\n" gives "8080". The bound
    // applies to the wait for each byte, not to the whole line.
    std::string readLine(int boundMilliseconds)
    {
        std::string line;
        char c = 0;
        for (;;)
        {
            pollfd fd{m_output, POLLIN, 0};
            if (::poll(&fd, 1, boundMilliseconds) <= 0)
                throw std::runtime_error("the peer did not tell its port");
            if (::read(m_output, &c, 1) != 1)
                throw std::runtime_error("the peer ended before telling its port");
            if (c == '\n')
                return line;
            line += c;
        }
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::uint16_t m_port = 0;
};

}  // namespace vqtest
