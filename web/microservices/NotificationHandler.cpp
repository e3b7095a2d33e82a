/*
 * Runs a download job on one worker thread, driven by flags that the public calls set under a
 * mutex. The worker sleeps in waitForRun until a stop, a notification or a due retry, then runs
 * the job with the mutex released, so notify does not wait for a download. After a retry run it
 * takes the mutex again, to schedule the next try or drop the owed download.
 */
#include "web/microservices/NotificationHandler.h"

#include <optional>
#include <stdexcept>

#include "cloud/microservices/CallBackoff.h"
#include "cloud/microservices/MicroserviceApiError.h"
#include "common/reporting/IReporting.h"
#include "common/threads/StopEvent.h"
#include "common/utils/ITimeSource.h"

namespace microservice
{

namespace
{

std::chrono::steady_clock::time_point afterTicks(const utils::ITimeSource& time, std::int64_t ticks)
{
    return time.steadyNow() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(utils::Ticks(ticks));
}

}  // namespace

// The thread is the last member declared, so the mutex, condition and flags exist before run()
// starts using them.
NotificationHandler::NotificationHandler(IReporting* reporting, std::string name, std::function<bool()> job,
                                         utils::ITimeSource& time)
    : m_reporting(reporting), m_name(std::move(name)), m_job(std::move(job)), m_time(time), m_worker([this] { run(); })
{
}

NotificationHandler::~NotificationHandler()
{
    stop();
}

void NotificationHandler::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_condition.notify_one();
    // The first stop joins the thread; a later one, such as the base destructor's, finds it no
    // longer joinable.
    if (m_worker.joinable())
        m_worker.join();
}

web::HttpReply NotificationHandler::notify()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = true;
    }
    m_condition.notify_one();
    return web::HttpReply::stockReply(200);
}

void NotificationHandler::retryUntilDownloaded()
{
    {
        std::lock_guard lock(m_mutex);
        // A retry already owed keeps its schedule; asking again does not reset the growing wait.
        if (m_retryBackoff)
            return;
        m_retryBackoff = std::make_unique<microservice_api::CallBackoff>();
        m_retryAt = afterTicks(m_time, m_retryBackoff->nextWait());
    }
    m_condition.notify_one();
}

bool NotificationHandler::waitForRun(std::unique_lock<std::mutex>& lock)
{
    utils::ITimeSource& time = m_time;
    for (;;)
    {
        // Tested before m_pending, which is why a pending run is dropped on stop.
        if (m_stopping)
            return false;
        if (m_pending)
            return true;
        if (!m_retryBackoff)
        {
            time.wait(lock, m_condition, std::nullopt);
            continue;
        }
        const auto now = time.steadyNow();
        if (now >= m_retryAt)
        {
            // The owed download is given up once the server stops; the worker then waits for its own stop.
            if (!utils::getStopEvent().isSet())
                return true;
            m_retryBackoff.reset();
            continue;
        }
        // Rounded up so that a short remainder does not become a zero wait and a busy loop: 0.4 ms
        // left waits 1 ms.
        time.wait(lock, m_condition, std::chrono::ceil<std::chrono::milliseconds>(m_retryAt - now));
    }
}

void NotificationHandler::run()
{
    for (;;)
    {
        bool retrying = false;
        {
            std::unique_lock lock(m_mutex);
            if (!waitForRun(lock))
                return;
            // Cleared before the job starts, so a notification arriving during the run sets it
            // again and causes one more run.
            m_pending = false;
            // A run started by a notification while a retry is owed also counts as the retry, and
            // its outcome settles or postpones it.
            retrying = m_retryBackoff != nullptr;
        }
        const RunOutcome outcome = runJob(retrying);
        if (!retrying)
            continue;
        std::lock_guard lock(m_mutex);
        if (outcome == RunOutcome::CloudUnreachable)
            m_retryAt = afterTicks(m_time, m_retryBackoff->nextWait());
        else
            m_retryBackoff.reset();
    }
}

NotificationHandler::RunOutcome NotificationHandler::runJob(bool retrying)
{
    // Nothing may leave the worker thread: every failure of a run is logged and the worker waits again.
    try
    {
        // A false result is thrown to share the failure logging below. It ends as Done, so a store
        // failure does not keep a retry going.
        if (!m_job())
            throw std::runtime_error("");
        if (retrying)
            m_reporting->info("{} downloaded from the cloud after the start's download could not reach it", m_name);
        return RunOutcome::Done;
    }
    catch (const microservice_api::MicroserviceApiError& e)
    {
        // The start has said once that the cloud is away; each further try that misses it is a trace only.
        if (!retrying)
            m_reporting->logWithException(Error, e, "{} download failed", m_name);
        else
            m_reporting->logWithException(Debug, e, "{} download failed, trying again later", m_name);
        return retrying ? RunOutcome::CloudUnreachable : RunOutcome::Done;
    }
    catch (const std::exception& e)
    {
        m_reporting->logWithException(Error, e, "{} download failed", m_name);
    }
    catch (...)
    {
        m_reporting->error("{} download failed. unknown error", m_name);
    }
    return RunOutcome::Done;
}

}  // namespace microservice
