#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <boost/uuid/uuid.hpp>

class IReporting;
namespace utils
{
class ITimeSource;
}

namespace json_generator
{

// How long, and how many, ended export tasks are remembered for state queries.
struct CsvExporterLimits
{
    // Ended tasks are remembered this long...
    std::chrono::milliseconds keepEnded{std::chrono::hours(1)};
    // ...and never more of them than this, the oldest forgotten first.
    std::size_t mostEnded = 1000;
    // At most this many tasks wait for the thread; a further one is refused, so that clients asking for
    // exports faster than they are written cannot make the server hold their requests without end.
    std::size_t mostQueued = 64;
};

// The background task manager "Csv Exporter": runs the CSV exports of the grid lists one after the other
// on its own thread, so a request answers with the task's UUID at once and the file is fetched later.
class CsvExporter
{
public:
    enum class State
    {
        Queued,
        Running,
        Finished,
        Failed,
    };

    using Limits = CsvExporterLimits;

    // The clock ages the ended tasks; defaultTimeSource() when none is given.
    explicit CsvExporter(IReporting& reporting, utils::ITimeSource* clock = nullptr, Limits limits = {});
    // Drops the queued tasks and waits for the running one to end.
    ~CsvExporter();

    CsvExporter(const CsvExporter&) = delete;
    CsvExporter& operator=(const CsvExporter&) = delete;

    // Queues the task and returns its new random UUID; nothing, and the task is dropped, when the queue is
    // full or the manager is stopping. An exception the task lets out is logged and makes the task failed.
    std::optional<boost::uuids::uuid> schedule(std::function<void()> task);

    // The state of a task this manager still holds; nothing for one it never had or has forgotten.
    std::optional<State> state(const boost::uuids::uuid& task) const;

private:
    struct Ended
    {
        State state;
        std::chrono::steady_clock::time_point at;
    };

    void run();
    State runTask(const boost::uuids::uuid& id, const std::function<void()>& task) noexcept;
    void forgetOldLocked(std::chrono::steady_clock::time_point now);

    IReporting& m_reporting;
    utils::ITimeSource& m_clock;
    Limits m_limits;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::deque<std::pair<boost::uuids::uuid, std::function<void()>>> m_queue;
    std::optional<boost::uuids::uuid> m_running;
    std::map<boost::uuids::uuid, Ended> m_ended;
    std::deque<boost::uuids::uuid> m_endedOrder;
    std::thread m_thread;
};

}  // namespace json_generator
