#include "modules/framework/CoreLock.h"

#include <stdexcept>

namespace korvan_modules_framework
{

void CoreLock::lockShared()
{
    std::unique_lock lock(m_mutex);
    ++m_waitingReaders;
    m_changed.wait(lock, [this] { return m_writer == std::thread::id(); });
    ++m_activeReaders;
    --m_waitingReaders;
}

void CoreLock::unlockShared()
{
    std::unique_lock lock(m_mutex);
    --m_activeReaders;
    const bool wakeWriter = m_activeReaders == 0 && m_waitingReaders == 0 && m_waitingWriters != 0;
    lock.unlock();
    // Every waiter re-checks its own condition; waking all keeps a writer from missing its turn.
    if (wakeWriter)
        m_changed.notify_all();
}

void CoreLock::lockExclusive()
{
    std::unique_lock lock(m_mutex);
    ++m_waitingWriters;
    m_changed.wait(lock,
                   [this] { return m_activeReaders == 0 && m_writer == std::thread::id() && m_waitingReaders == 0; });
    --m_waitingWriters;
    m_writer = std::this_thread::get_id();
}

void CoreLock::unlockExclusive()
{
    std::unique_lock lock(m_mutex);
    if (m_writer != std::this_thread::get_id())
        throw std::runtime_error("");
    m_writer = std::thread::id();
    const bool wake = m_waitingReaders != 0 || m_waitingWriters != 0;
    lock.unlock();
    if (wake)
        m_changed.notify_all();
}

}  // namespace korvan_modules_framework
