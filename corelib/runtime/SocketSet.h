#pragma once

#include <cstdint>

namespace corelib
{

// Repeated waits of one operation share one time budget through a deadline.
struct WaitDeadline
{
    bool started = false;
    std::int64_t startMs = 0;
};

// The three socket sets of one wait (read, write, exception), at most 64 sockets each, waited for with
// poll. The process's wake-up connection, when open, ends every wait.
class SocketSet
{
public:
    static constexpr int kRead = 0;
    static constexpr int kWrite = 1;
    static constexpr int kException = 2;
    static constexpr int kLargestSet = 64;

    // The first add to a set empties it; a socket already there, or a 65th one, is not added.
    void add(int set, int socket);
    bool contains(int set, int socket) const noexcept;
    // Ready sockets, 0 on time-out (runtime error 15), -1 on failure. A negative time-out waits without
    // limit; with a deadline the time already spent under it is taken off the time-out. Afterwards each set
    // holds only its ready sockets.
    int wait(int milliseconds, WaitDeadline* deadline);

private:
    struct Set
    {
        bool inUse = false;
        int count = 0;
        int sockets[kLargestSet] = {};
    };
    Set m_sets[3];
    int m_highest = -1;
};

// While set, every wait lasts at most 100 ms, so that its caller soon looks at its own state again.
void setShortPoll(bool enabled) noexcept;

}  // namespace corelib
