/*
 * Ties a thread's lifetime to its stop signal: destruction and move assignment signal first, then
 * join, so both block until the thread's function returns.
 */
#include "common/threads/StoppableThread.h"

namespace utils
{

StoppableThread::StoppableThread(StoppableThread&& other) noexcept
    : m_stop(std::move(other.m_stop)), m_stopFuture(std::move(other.m_stopFuture)), m_thread(std::move(other.m_thread))
{
}

StoppableThread& StoppableThread::operator=(StoppableThread&& other) noexcept
{
    if (this != &other)
    {
        // Assigning over a joinable std::thread would terminate the process.
        stopAndJoin();
        m_stop = std::move(other.m_stop);
        m_stopFuture = std::move(other.m_stopFuture);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

StoppableThread::~StoppableThread()
{
    stopAndJoin();
}

void StoppableThread::requestStop() noexcept
{
    try
    {
        m_stop.set_value(1);
    }
    catch (const std::future_error&)
    {
        // Already set, or no shared state: the request has nothing left to do.
    }
}

void StoppableThread::stopAndJoin() noexcept
{
    requestStop();
    if (m_thread.joinable())
        m_thread.join();
}

std::future<int> makeReadyFuture()
{
    std::promise<int> promise;
    // The shared state keeps the value after the promise is destroyed at return.
    promise.set_value(1);
    return promise.get_future();
}

}  // namespace utils
