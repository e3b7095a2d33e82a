#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace vqtest
{

// Threads that loop until `stop` is set, stopped and joined when the scope that started them ends. A failed
// assertion, or an exception, that leaves the scope early would otherwise destroy joinable threads, and the
// program would end without its message.
struct JoinOnExit
{
    std::atomic<bool>& stop;
    std::vector<std::thread>& threads;

    ~JoinOnExit()
    {
        stop = true;
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

}  // namespace vqtest
