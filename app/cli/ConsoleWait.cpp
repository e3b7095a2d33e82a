#include "app/cli/ConsoleWait.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "common/utils/ITimeSource.h"

namespace cli
{

namespace
{

sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Restores the terminal's mode when the key wait ends.
class RawTerminal
{
public:
    explicit RawTerminal(int fd) : m_fd(fd)
    {
        if (::isatty(fd) && ::tcgetattr(fd, &m_saved) == 0)
        {
            termios raw = m_saved;
            raw.c_lflag &= ~(ICANON | ECHO);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            m_active = ::tcsetattr(fd, TCSANOW, &raw) == 0;
        }
    }
    ~RawTerminal()
    {
        if (m_active)
            ::tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

private:
    int m_fd;
    termios m_saved{};
    bool m_active = false;
};

// Waits for a stop signal, key input on inputFd (-1: none) or the deadline (none: no limit).
WaitEnd waitFor(int inputFd, std::optional<std::chrono::steady_clock::time_point> deadline)
{
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd < 0)
        return WaitEnd::Failed;
    WaitEnd end = WaitEnd::Failed;
    for (;;)
    {
        int timeout = -1;
        if (deadline)
        {
            auto left =
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - utils::defaultTimeSource().steadyNow());
            if (left.count() <= 0)
            {
                end = WaitEnd::TimeElapsed;
                break;
            }
            timeout = static_cast<int>(std::min<std::int64_t>(left.count(), 1'000'000));
        }
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputFd, POLLIN, 0}};
        int count = ::poll(fds, inputFd >= 0 ? 2 : 1, timeout);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            break;
        if (fds[0].revents & POLLIN)
        {
            signalfd_siginfo info{};
            [[maybe_unused]] ssize_t n = ::read(signalFd, &info, sizeof info);
            end = WaitEnd::Signal;
            break;
        }
        if (inputFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        {
            char key = 0;
            ssize_t n = ::read(inputFd, &key, 1);
            if (n == 1)
            {
                end = WaitEnd::KeyPress;
                break;
            }
            if (n < 0 && errno == EINTR)
                continue;
            inputFd = -1;  // nothing left to read: only a signal can end the wait now
        }
    }
    ::close(signalFd);
    return end;
}

}  // namespace

void blockStopSignals()
{
    sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

WaitEnd waitForSignals()
{
    return waitFor(-1, std::nullopt);
}

WaitEnd waitForKeyPress()
{
    RawTerminal raw(STDIN_FILENO);
    return waitFor(STDIN_FILENO, std::nullopt);
}

WaitEnd waitForSeconds(std::uint32_t seconds)
{
    return waitFor(-1, utils::defaultTimeSource().steadyNow() + std::chrono::seconds(seconds));
}

}  // namespace cli
