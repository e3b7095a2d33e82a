#include "web/microservices/NotificationHandler.h"

#include <stdexcept>

#include "common/reporting/IReporting.h"

namespace microservice
{

NotificationHandler::NotificationHandler(IReporting* reporting, std::string name, std::function<bool()> job)
    : m_reporting(reporting), m_name(std::move(name)), m_job(std::move(job)), m_worker([this] { run(); })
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

void NotificationHandler::run()
{
    for (;;)
    {
        {
            std::unique_lock lock(m_mutex);
            m_condition.wait(lock, [this] { return m_pending || m_stopping; });
            if (m_stopping)
                return;
            m_pending = false;
        }
        // Nothing may leave the worker thread: every failure of a run is logged and the worker waits again.
        try
        {
            if (!m_job())
                throw std::runtime_error("");
        }
        catch (const std::exception& e)
        {
            m_reporting->logWithException(Error, e, "{} download failed", m_name);
        }
        catch (...)
        {
            m_reporting->error("{} download failed. unknown error", m_name);
        }
    }
}

}  // namespace microservice
