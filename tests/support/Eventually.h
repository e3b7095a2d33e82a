#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

namespace vqtest
{

// Long enough that only a fault reaches it, even on a loaded machine.
inline constexpr std::chrono::seconds kEventuallyBound{60};

// Polls a condition that another thread or process makes true (a log line, a row, a file, a state),
// until it holds or the bound has passed; true when it held. Never a wait for a timer of the code under
// test: that is what the injected clocks are for. The polls start close together and spread out, so a
// condition that is dear to check (a client process, a query) is not asked thousands of times.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::steady_clock::duration bound = kEventuallyBound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::chrono::milliseconds pause(1);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace vqtest
