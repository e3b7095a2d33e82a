#pragma once

#include <cstdint>

namespace cli
{

// The console run's waits. Each also ends on the interrupt or termination signal, which must be blocked
// (blockStopSignals) before the server starts its threads so that the signals reach the waiting thread.
enum class WaitEnd
{
    Signal,
    KeyPress,
    TimeElapsed,
    Failed,
};

// Blocks SIGINT and SIGTERM in the calling thread; threads started afterwards inherit the mask.
void blockStopSignals();

WaitEnd waitForSignals();
// One key press on standard input, read without echo when it is a terminal. Without any input left (a closed
// or redirected stream) only a signal ends the wait.
WaitEnd waitForKeyPress();
WaitEnd waitForSeconds(std::uint32_t seconds);

}  // namespace cli
