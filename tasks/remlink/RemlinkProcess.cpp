#include "tasks/remlink/RemlinkProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "common/utils/ITimeSource.h"

namespace tasks
{

namespace
{

std::system_error remlinkSystemError(const char* what)
{
    return std::system_error(errno, std::system_category(), what);
}

// What a child program may need of the server's environment to run at all.
constexpr std::string_view kPassedVariables[] = {"PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "TZ", "TMPDIR"};
constexpr const char* kStandardPath = "PATH=/usr/local/bin:/usr/bin:/bin";

}  // namespace

std::vector<std::string> childEnvironment(const char* const* serverEnvironment)
{
    std::vector<std::string> result;
    for (const std::string_view name : kPassedVariables)
    {
        for (const char* const* entry = serverEnvironment; entry != nullptr && *entry != nullptr; ++entry)
        {
            const std::string_view text(*entry);
            if (text.size() > name.size() && text.substr(0, name.size()) == name && text[name.size()] == '=')
            {
                result.emplace_back(text);
                break;
            }
        }
    }
    if (std::none_of(result.begin(), result.end(),
                     [](const std::string& entry) { return entry.rfind("PATH=", 0) == 0; }))
        result.emplace_back(kStandardPath);
    return result;
}

RemlinkProcess::RemlinkProcess(const std::vector<std::string>& arguments, int standardOutput,
                               const std::vector<std::string>& environment, utils::ITimeSource& time)
    : m_time(time)
{
    if (arguments.empty())
        throw std::system_error(EINVAL, std::system_category(), "no program");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, standardOutput, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::system_error(spawned, std::system_category(), "spawn");
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_pidfd < 0)
    {
        const std::system_error error = remlinkSystemError("pidfd_open");
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        throw error;
    }
}

RemlinkProcess::~RemlinkProcess()
{
    if (m_pid <= 0)
        return;
    if (running())
        ::kill(m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool RemlinkProcess::pollExit(int timeoutMilliseconds) const
{
    pollfd descriptor{m_pidfd, POLLIN, 0};
    for (;;)
    {
        const int ready = ::poll(&descriptor, 1, timeoutMilliseconds);
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            throw remlinkSystemError("wait error");
    }
}

bool RemlinkProcess::running() const noexcept
{
    try
    {
        return !pollExit(0);
    }
    catch (...)
    {
        return false;
    }
}

bool RemlinkProcess::waitFor(std::chrono::milliseconds limit) const
{
    const auto deadline = m_time.steadyNow() + limit;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_time.steadyNow());
        if (left.count() <= 0)
            return pollExit(0);
        // poll counts in int milliseconds: long limits are waited in slices.
        if (pollExit(static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1'000'000))))
            return true;
    }
}

void RemlinkProcess::waitForExit() const
{
    pollExit(-1);
}

void RemlinkProcess::terminate()
{
    if (!running())
        return;
    if (::kill(m_pid, SIGKILL) != 0)
        throw remlinkSystemError("terminate error");
}

}  // namespace tasks
