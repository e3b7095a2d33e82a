#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvan_modules_framework
{

// The framework's core lock: shared for every call through the core, exclusive only while the core is replaced.
// Waiting readers go before waiting writers, so a call through the core never waits for a replacement that has
// not started yet.
class CoreLock
{
public:
    void lockShared();
    void unlockShared();
    void lockExclusive();
    // std::runtime_error when the calling thread does not hold the lock exclusively.
    void unlockExclusive();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned m_activeReaders = 0;
    unsigned m_waitingReaders = 0;
    unsigned m_waitingWriters = 0;
    std::thread::id m_writer{};
};

}  // namespace korvan_modules_framework
