/*
 * Takes finished texts from the threads that produce them and stores them on one background
 * thread, in the order they came. enqueue appends to the deque, run takes from its front and calls
 * the save function with the mutex released, so a slow save does not hold up enqueue. The mutex
 * guards the deque, the byte count and the two flags; one condition variable announces new files,
 * ended saves and the stop.
 */
#include "events/storage/RawEventsJsonSaveQueue.h"

#include <cstdint>
#include <exception>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/system/ThreadName.h"
#include "events/reporters/LogLineText.h"

namespace events
{

RawEventsJsonSaveQueue::RawEventsJsonSaveQueue(SaveFunction save, IReporting& reporting,
                                               std::shared_ptr<utils::LogRateLimiter> failures,
                                               std::size_t maximumWaitingBytes)
    : m_save(std::move(save)),
      m_reporting(reporting),
      m_failures(std::move(failures)),
      m_maximumWaitingBytes(maximumWaitingBytes),
      m_thread([this] { run(); })
{
}

RawEventsJsonSaveQueue::~RawEventsJsonSaveQueue()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the worker cannot miss it between testing its condition and
        // going to sleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool RawEventsJsonSaveQueue::enqueue(std::string computer, std::u16string fileName, std::string text)
{
    {
        std::lock_guard lock(m_mutex);
        // One file larger than the bound still goes when nothing else waits: the bound keeps files from
        // piling up behind a slow back end, not a big run from being exported.
        if (m_waitingBytes != 0 && m_waitingBytes + text.size() > m_maximumWaitingBytes)
        {
            reportFailure(m_reporting, *m_failures, computer, "queueing the events",
                          "too much text is waiting for the storage; the file is dropped");
            return false;
        }
        // The bytes stay counted until the save has ended, so the file being saved still takes up
        // room: with a bound of 100 and 70 in progress, a text of 40 is dropped.
        m_waitingBytes += text.size();
        m_files.push_back({std::move(computer), std::move(fileName), std::move(text)});
    }
    // Worker and waitUntilIdle share this condition variable; waking just one thread could pick
    // the wrong one.
    m_changed.notify_all();
    return true;
}

void RawEventsJsonSaveQueue::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    // The file being saved has left the deque already, hence the second test.
    m_changed.wait(lock, [this] { return m_files.empty() && !m_saving; });
}

void RawEventsJsonSaveQueue::reportFailure(IReporting& reporting, utils::LogRateLimiter& failures,
                                           const std::string& computer, const char* action, const char* reason)
{
    std::uint64_t suppressed = 0;
    if (!failures.allow(suppressed))
        return;
    reporting.log(Error,
                  "Raw events JSON export of computer {} failed while {}: {} ({} similar failures not logged since "
                  "the last one)",
                  reporters::escapeLineBreaks(computer), action, reporters::escapeLineBreaks(reason), suppressed);
}

void RawEventsJsonSaveQueue::run()
{
    utils::setThreadName(0, "RawEventsJson");
    std::unique_lock lock(m_mutex);
    for (;;)
    {
        m_changed.wait(lock, [this] { return m_stopping || !m_files.empty(); });
        // Empty after the wait means stopping; files still waiting are saved first.
        if (m_files.empty())
            return;
        File file = std::move(m_files.front());
        m_files.pop_front();
        m_saving = true;
        lock.unlock();
        // An exception leaving the thread function would end the program.
        try
        {
            m_save(file.name, file.text);
        }
        catch (const std::exception& error)
        {
            reportFailure(m_reporting, *m_failures, file.computer, "saving the events", error.what());
        }
        catch (...)
        {
            reportFailure(m_reporting, *m_failures, file.computer, "saving the events", "unknown error");
        }
        lock.lock();
        m_waitingBytes -= file.text.size();
        m_saving = false;
        m_changed.notify_all();
    }
}

}  // namespace events
