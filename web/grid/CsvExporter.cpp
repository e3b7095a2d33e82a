/*
 * Runs CSV exports as numbered background tasks and remembers their states for queries by UUID.
 * addTask enters a Queued entry and starts the task, onTaskStarting turns it to Running, and the
 * wrapped work finally calls ended, which stores the outcome and forgets old exports. The entries,
 * the count of queued ones and the order of ending are shared between threads and change under
 * m_exportsMutex.
 */
#include "web/grid/CsvExporter.h"

#include <exception>
#include <memory>
#include <utility>

#include <boost/uuid/random_generator.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "web/grid/CsvExporterTask.h"

namespace json_generator
{

CsvExporter::CsvExporter(IReporting& reporting, utils::ITimeSource& clock, Limits limits)
    : BackgroundTasksManager(reporting, kMaxParallelExports, "Csv Exporter"), m_clock(clock), m_limits(limits)
{
}

CsvExporter::~CsvExporter()
{
    {
        // The queued exports are dropped unrun: they are forgotten at once, while the running ones end.
        std::lock_guard lock(m_exportsMutex);
        // Set under the lock addTask checks it with, so no export is entered after the queue is
        // cleared.
        m_stopping = true;
        for (auto entry = m_exports.begin(); entry != m_exports.end();)
            entry = entry->second.state == State::Queued ? m_exports.erase(entry) : std::next(entry);
        m_queued = 0;
    }
    // Called without the mutex, because a running export needs it in ended before it can finish.
    // It has to happen here, while the members those exports use still exist.
    stopManager();
}

std::optional<boost::uuids::uuid> CsvExporter::addTask(const std::function<void()>& work)
{
    // One generator per thread, so it needs no lock.
    thread_local boost::uuids::random_generator generator;
    const boost::uuids::uuid uuid = generator();
    int number = 0;
    {
        std::lock_guard lock(m_exportsMutex);
        if (m_stopping || m_queued >= m_limits.mostQueued)
            return std::nullopt;
        number = m_nextNumber++;
        // Entered before start, since the task may begin, or even end, before start returns.
        m_exports.emplace(number, Entry{uuid});
        ++m_queued;
    }
    auto wrapped = [this, number, work] {
        bool failed = true;
        try
        {
            work();
            failed = false;
        }
        catch (const std::exception& e)
        {
            m_reporting.logWithException(Error, e, "Error during CSV serialization");
        }
        catch (...)
        {
            // Nothing may leave the export's thread.
            m_reporting.error("Error during CSV serialization. Unknown error");
        }
        ended(number, failed);
    };
    if (!start(std::make_unique<CsvExporterTask>(number, std::move(wrapped))))
    {
        std::lock_guard lock(m_exportsMutex);
        // The destructor may have dropped the entry and reset the count already; then nothing is
        // erased and the count is not lowered again.
        if (m_exports.erase(number) > 0 && m_queued > 0)
            --m_queued;
        return std::nullopt;
    }
    return uuid;
}

void CsvExporter::onTaskStarting(int number)
{
    std::lock_guard lock(m_exportsMutex);
    const auto entry = m_exports.find(number);
    // Skipping an entry that is gone or no longer Queued lowers the count only once per export.
    if (entry == m_exports.end() || entry->second.state != State::Queued)
        return;
    entry->second.state = State::Running;
    if (m_queued > 0)
        --m_queued;
}

void CsvExporter::ended(int number, bool failed)
{
    std::lock_guard lock(m_exportsMutex);
    const auto entry = m_exports.find(number);
    if (entry == m_exports.end())
        return;
    const auto now = m_clock.steadyNow();
    entry->second.state = failed ? State::Failed : State::Finished;
    entry->second.endedAt = now;
    // Appended as exports end, so the front is the one that ended first, whatever its number.
    m_endedOrder.push_back(number);
    forgetOldLocked(now);
}

void CsvExporter::forgetOldLocked(std::chrono::steady_clock::time_point now)
{
    while (!m_endedOrder.empty())
    {
        const auto oldest = m_exports.find(m_endedOrder.front());
        // With a limit of 1000, the 1001st ended export pushes out the front one even if it is a
        // minute old.
        const bool tooMany = m_endedOrder.size() > m_limits.mostEnded;
        if (oldest != m_exports.end() && !tooMany && now - oldest->second.endedAt <= m_limits.keepEnded)
            break;
        if (oldest != m_exports.end())
            m_exports.erase(oldest);
        m_endedOrder.pop_front();
    }
}

std::optional<CsvExporter::State> CsvExporter::state(const boost::uuids::uuid& task) const
{
    std::lock_guard lock(m_exportsMutex);
    for (const auto& [number, entry] : m_exports)
    {
        if (entry.uuid != task)
            continue;
        const bool ended = entry.state == State::Finished || entry.state == State::Failed;
        // Old entries are erased only when another export ends, so the age is checked again here.
        if (ended && m_clock.steadyNow() - entry.endedAt > m_limits.keepEnded)
            return std::nullopt;
        return entry.state;
    }
    return std::nullopt;
}

}  // namespace json_generator
