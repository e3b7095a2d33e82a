#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace utils
{
class ITimeSource;
}

namespace tasks
{

// The environment a child program gets out of the server's: the program search path, the home folder,
// the locale, the time zone and the temporary folder, each only when the server has it, and a standard
// PATH when it has none. Nothing else of the server's environment reaches a child: the server is given
// secrets there (a database password, settings as VQ_<Section>_<Key>) that another program has no use for.
std::vector<std::string> childEnvironment(const char* const* serverEnvironment);

// One run of a child program, started from an argument vector (no shell) with its standard output on a
// given descriptor, its standard input and error on /dev/null and the given environment ("NAME=value"
// entries); the working directory is the server's. The child is watched through a process descriptor and reaped only when the object goes,
// so its id cannot be reused while the object exists. Releasing the object terminates a child that still
// runs.
class RemlinkProcess
{
public:
    // Throws std::system_error when the program cannot be started. The time source's steady clock measures
    // the limits of waitFor; it must outlive the object.
    RemlinkProcess(const std::vector<std::string>& arguments, int standardOutput,
                   const std::vector<std::string>& environment, utils::ITimeSource& time);
    ~RemlinkProcess();
    RemlinkProcess(const RemlinkProcess&) = delete;
    RemlinkProcess& operator=(const RemlinkProcess&) = delete;

    pid_t id() const noexcept { return m_pid; }
    // False once it has ended, or when that cannot be told.
    bool running() const noexcept;
    // True when the process has ended (also before the call), false when the limit passed first.
    // Throws std::system_error when the wait itself fails.
    bool waitFor(std::chrono::milliseconds limit) const;
    // Waits without a limit; throws std::system_error when the wait fails.
    void waitForExit() const;
    // Ends a running process at once. Throws std::system_error ("terminate error") on failure.
    void terminate();

private:
    // Polls the process descriptor; a negative timeout waits without limit.
    bool pollExit(int timeoutMilliseconds) const;

    utils::ITimeSource& m_time;
    pid_t m_pid = -1;
    int m_pidfd = -1;
};

}  // namespace tasks
