#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include <boost/uuid/uuid.hpp>

#include "common/threads/BackgroundTasksManager.h"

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
    // At most this many tasks wait for a free place; a further one is refused, so that clients asking for
    // exports faster than they are written cannot make the server hold their requests without end.
    std::size_t mostQueued = 64;
};

// The background task manager "Csv Exporter": writes the CSV exports of the grid lists, at most ten at once
// each on a thread of its own, so a request answers with the export's UUID at once and the file is fetched
// later. Queued exports start lowest task number first.
class CsvExporter : public utils::BackgroundTasksManager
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

    static constexpr int kMaxParallelExports = 10;

    // The clock ages the ended tasks.
    CsvExporter(IReporting& reporting, utils::ITimeSource& clock, Limits limits = {});
    // Drops the queued exports and waits for the running ones to end.
    ~CsvExporter() override;

    // Queues the export and returns its new random UUID; nothing, and the export is dropped, when too many
    // wait already or the exporter is stopping. An exception the work lets out is logged and makes the
    // export failed.
    std::optional<boost::uuids::uuid> addTask(const std::function<void()>& work);

    // The state of an export this exporter still holds; nothing for one it never had or has forgotten.
    std::optional<State> state(const boost::uuids::uuid& task) const;

protected:
    void onTaskStarting(int number) override;

private:
    struct Entry
    {
        boost::uuids::uuid uuid;
        State state = State::Queued;
        std::chrono::steady_clock::time_point endedAt{};
    };

    void ended(int number, bool failed);
    void forgetOldLocked(std::chrono::steady_clock::time_point now);

    utils::ITimeSource& m_clock;
    Limits m_limits;
    mutable std::mutex m_exportsMutex;
    bool m_stopping = false;
    int m_nextNumber = 0;
    std::size_t m_queued = 0;
    std::map<int, Entry> m_exports;
    std::deque<int> m_endedOrder;
};

}  // namespace json_generator
