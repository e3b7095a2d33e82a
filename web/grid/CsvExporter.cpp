#include "web/grid/CsvExporter.h"

#include <exception>
#include <string>

#include <boost/uuid/random_generator.hpp>

#include "common/reporting/IReporting.h"
#include "common/system/ThreadName.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"

namespace json_generator
{

CsvExporter::CsvExporter(IReporting& reporting, utils::ITimeSource* clock, Limits limits)
    : m_reporting(reporting), m_clock(utils::timeSourceOrDefault(clock)), m_limits(limits)
{
    m_thread = std::thread([this] { run(); });
}

CsvExporter::~CsvExporter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::optional<boost::uuids::uuid> CsvExporter::schedule(std::function<void()> task)
{
    thread_local boost::uuids::random_generator generator;
    const boost::uuids::uuid id = generator();
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_limits.mostQueued)
            return std::nullopt;
        m_queue.emplace_back(id, std::move(task));
    }
    m_wake.notify_one();
    return id;
}

std::optional<CsvExporter::State> CsvExporter::state(const boost::uuids::uuid& task) const
{
    std::lock_guard lock(m_mutex);
    if (m_running == task)
        return State::Running;
    for (const auto& queued : m_queue)
    {
        if (queued.first == task)
            return State::Queued;
    }
    const auto ended = m_ended.find(task);
    if (ended == m_ended.end() || m_clock.steadyNow() - ended->second.at > m_limits.keepEnded)
        return std::nullopt;
    return ended->second.state;
}

void CsvExporter::forgetOldLocked(std::chrono::steady_clock::time_point now)
{
    while (!m_endedOrder.empty())
    {
        const auto oldest = m_ended.find(m_endedOrder.front());
        const bool tooMany = m_endedOrder.size() > m_limits.mostEnded;
        if (oldest != m_ended.end() && !tooMany && now - oldest->second.at <= m_limits.keepEnded)
            break;
        if (oldest != m_ended.end())
            m_ended.erase(oldest);
        m_endedOrder.pop_front();
    }
}

CsvExporter::State CsvExporter::runTask(const boost::uuids::uuid& id, const std::function<void()>& task) noexcept
{
    std::string failure;
    try
    {
        task();
        return State::Finished;
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    catch (...)
    {
        failure = "unknown error";
    }
    try
    {
        m_reporting.error("Csv Exporter: the task {} failed: {}", utils::toUuidString(id), failure);
    }
    catch (...)
    {
        // Nothing more can be told; the thread goes on with the next task.
    }
    return State::Failed;
}

void CsvExporter::run()
{
    utils::setThreadName(0, "Csv Exporter");
    std::unique_lock lock(m_mutex);
    while (true)
    {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        auto [id, task] = std::move(m_queue.front());
        m_queue.pop_front();
        m_running = id;
        lock.unlock();
        const State result = runTask(id, task);
        // The task's captures (the serializer, the request's data) go before the next task starts.
        task = nullptr;
        lock.lock();
        m_running.reset();
        const auto now = m_clock.steadyNow();
        m_ended[id] = Ended{result, now};
        m_endedOrder.push_back(id);
        forgetOldLocked(now);
    }
}

}  // namespace json_generator
