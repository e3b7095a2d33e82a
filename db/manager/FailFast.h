#pragma once

#include <chrono>
#include <cstdint>

namespace utils
{
class ITimeSource;
}

namespace dbc
{

// Database work on the threads that answer clients while they wait: the agents' listener, and the console's,
// whose long requests run on a pool of their own. There a database that is away must cost a client a quick
// refusal, not a listener thread for the length of the retry policy: a call is tried once (a deadlock again at
// once), the thread's connection reads and connects within a time-out, and once such a thread has found the
// database away the others refuse at once for a little while instead of each waiting in turn. The callers
// answer a refusal with 503 and the client comes back later.
class FailFast
{
public:
    struct Settings
    {
        // The connect, read and write time-out of a fail-fast thread's connection; whole seconds, as the
        // client library takes them.
        std::uint32_t timeoutSeconds = 1;
        // How long the others refuse at once after one found the database away.
        std::chrono::milliseconds holdOff{2000};
    };

    // Process-wide; read by the threads' next database call. `time` measures the hold-off (its steady
    // clock) and must outlive every later call; until the first configuration there is no hold-off (the
    // server configures it before it opens its listeners).
    static void configure(const Settings& settings, utils::ITimeSource& time);
    // Marks the calling thread for the rest of its life, with its own time-out (whole seconds), or the
    // configured one of the agents' listener when none is given.
    static void markThread(std::uint32_t ownTimeoutSeconds = 0);
    static bool onThisThread();
    // The calling thread's time-out.
    static std::uint32_t timeoutSeconds();
    // A fail-fast thread found the database away.
    static void noteUnreachable();
    // On a fail-fast thread while the database was found away within the hold-off: throws the connection
    // error the retry policy and the callers know, without trying.
    static void checkReachable();
};

}  // namespace dbc
