#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class IReporting;
namespace utils
{
class LogRateLimiter;
}

namespace events
{

// Saves the export files on a thread of its own, so that a slow or failing back end never holds up the
// processing run that produced a file. What waits is bounded by its text: a file that would push the
// waiting text past the bound is dropped and logged. Failures are logged through the shared limiter.
// Destruction saves what is still waiting, then ends the thread.
class RawEventsJsonSaveQueue
{
public:
    // Stores the text under the file name; throws what the back ends throw.
    using SaveFunction = std::function<void(const std::u16string& fileName, const std::string& text)>;

    RawEventsJsonSaveQueue(SaveFunction save, IReporting& reporting, std::shared_ptr<utils::LogRateLimiter> failures,
                           std::size_t maximumWaitingBytes);
    ~RawEventsJsonSaveQueue();
    RawEventsJsonSaveQueue(const RawEventsJsonSaveQueue&) = delete;
    RawEventsJsonSaveQueue& operator=(const RawEventsJsonSaveQueue&) = delete;

    // Hands a file over; false when it was dropped. computer names the file's computer in log lines.
    bool enqueue(std::string computer, std::u16string fileName, std::string text);
    // Blocks until every file handed over so far has been saved or has failed.
    void waitUntilIdle();

    // Logs a failure of the export for that computer, at most one line per limiter interval.
    static void reportFailure(IReporting& reporting, utils::LogRateLimiter& failures, const std::string& computer,
                              const char* action, const char* reason);

private:
    struct File
    {
        std::string computer;
        std::u16string name;
        std::string text;
    };

    void run();

    SaveFunction m_save;
    IReporting& m_reporting;
    std::shared_ptr<utils::LogRateLimiter> m_failures;
    const std::size_t m_maximumWaitingBytes;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<File> m_files;
    std::size_t m_waitingBytes = 0;
    bool m_saving = false;
    bool m_stopping = false;
    std::thread m_thread;  // last: starts once the members it reads exist
};

}  // namespace events
