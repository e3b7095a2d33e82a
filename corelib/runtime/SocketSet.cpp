/*
 * Offers select-like waiting on top of poll. Callers put sockets into up to three numbered sets
 * with add; wait merges them into one poll array, adds the wake-up socket if there is one, and
 * then cuts each set down to its ready sockets, which contains can be asked about. The sets
 * therefore have to be filled again before another wait.
 */
#include "corelib/runtime/SocketSet.h"

#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/Sockets.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace corelib
{

namespace
{

// Shared by the whole process: it affects the waits of every SocketSet.
std::atomic<bool> g_shortPoll{false};

// The monotonic clock keeps deadlines right when the wall clock is changed.
std::int64_t monotonicMs() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

}  // namespace

void setShortPoll(bool enabled) noexcept
{
    g_shortPoll.store(enabled);
}

void SocketSet::add(int set, int socket)
{
    if (socket < 0 || set < 0 || set > 2)
        std::abort();  // a program error: there is no socket to wait for
    Set& target = m_sets[set];
    if (!target.inUse)
    {
        target.inUse = true;
        target.count = 0;
    }
    // A socket already in the set, or a set that is full, leaves the list as it is; wait relies on
    // the count staying within kLargestSet.
    if (contains(set, socket) || target.count == kLargestSet)
        return;
    target.sockets[target.count++] = socket;
    if (socket > m_highest)
        m_highest = socket;
}

bool SocketSet::contains(int set, int socket) const noexcept
{
    const Set& target = m_sets[set];
    if (!target.inUse)
        return false;
    for (int i = 0; i < target.count; ++i)
        if (target.sockets[i] == socket)
            return true;
    return false;
}

int SocketSet::wait(int milliseconds, WaitDeadline* deadline)
{
    // One deadline can span several waits: the first starts the clock, later ones get what is
    // left. With 5000 ms and 1200 ms gone, this wait may take 3800. Zero and negative times bypass
    // the deadline.
    if (deadline != nullptr && milliseconds > 0)
    {
        if (!deadline->started)
        {
            deadline->started = true;
            deadline->startMs = monotonicMs();
        }
        else
        {
            const std::int64_t left = milliseconds - (monotonicMs() - deadline->startMs);
            if (left < 0)
            {
                setLastErrorNumber(kErrorTimedOut);
                return 0;
            }
            milliseconds = static_cast<int>(left);
        }
    }
    int timeout = milliseconds < 0 ? -1 : milliseconds;
    // Replaces the computed timeout, an endless one included.
    if (g_shortPoll.load())
        timeout = 100;

    // Room for three full sets of distinct sockets and the wake-up socket, so slotOf cannot run
    // past the end.
    pollfd fds[3 * kLargestSet + 1];
    int count = 0;
    // Gives each socket a single entry, so one that is in several sets collects the events of all
    // of them. After the poll it only finds entries that already exist.
    const auto slotOf = [&](int socket) {
        for (int i = 0; i < count; ++i)
            if (fds[i].fd == socket)
                return i;
        fds[count] = pollfd{socket, 0, 0};
        return count++;
    };
    // Indexed by set number, so the order must match the sets.
    static constexpr short kEvents[3] = {POLLIN, POLLOUT, POLLPRI};
    for (int set = 0; set < 3; ++set)
        if (m_sets[set].inUse)
            for (int i = 0; i < m_sets[set].count; ++i)
                fds[slotOf(m_sets[set].sockets[i])].events |= kEvents[set];
    const int wakeup = sockWakeupSocket();
    int wakeupSlot = -1;
    if (wakeup >= 0)
    {
        wakeupSlot = slotOf(wakeup);
        fds[wakeupSlot].events |= POLLIN;
    }
    int result = 0;
    do
        result = ::poll(fds, static_cast<nfds_t>(count), timeout);
    while (result < 0 && errno == EINTR);
    if (result < 0)
    {
        setLastErrorFromErrno();
        return -1;
    }
    // What select reports: readable on data, end or error; writable when there is room or on error; the
    // exception set on urgent data.
    int ready = 0;
    bool woken = false;
    for (int set = 0; set < 3; ++set)
    {
        Set& target = m_sets[set];
        if (!target.inUse)
            continue;
        int kept = 0;
        for (int i = 0; i < target.count; ++i)
        {
            const int socket = target.sockets[i];
            const short revents = fds[slotOf(socket)].revents;
            const bool isReady = set == kRead    ? (revents & (POLLIN | POLLHUP | POLLERR)) != 0
                                 : set == kWrite ? (revents & (POLLOUT | POLLERR | POLLHUP)) != 0
                                                 : (revents & POLLPRI) != 0;
            if (isReady)
            {
                // Compacts in place: kept never passes i, so no unread entry is overwritten. A
                // socket ready in two sets counts twice.
                target.sockets[kept++] = socket;
                ++ready;
            }
        }
        target.count = kept;
    }
    if (wakeupSlot >= 0 && (fds[wakeupSlot].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
        woken = true;
    // Ready sockets take precedence; the wake-up is reported only when there are none.
    if (woken && ready == 0)
    {
        // The wake-up connection ended the wait.
        setLastErrorNumber(kErrorInterrupted);
        return -1;
    }
    if (ready == 0)
    {
        setLastErrorNumber(kErrorTimedOut);
        return 0;
    }
    return ready;
}

}  // namespace corelib
