#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "web/http/HttpReply.h"

class IReporting;

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace microservice_api
{
class CallBackoff;
}  // namespace microservice_api

namespace microservice
{

// The worker of a cloud change receiver: one thread that runs the download job whenever a notification asks
// for it. Notifications that arrive while a run is in progress fold into one further run.
class NotificationHandler
{
public:
    // Starts the worker at once; time paces its retries and waits.
    NotificationHandler(IReporting* reporting, std::string name, std::function<bool()> job, utils::ITimeSource& time);
    // Stops and joins the worker: a run in progress finishes, a pending one is dropped.
    ~NotificationHandler();
    NotificationHandler(const NotificationHandler&) = delete;
    NotificationHandler& operator=(const NotificationHandler&) = delete;

    // Requests a run and answers 200 at once; never waits for the job.
    web::HttpReply notify();

    // For a download that could not reach the cloud: the worker runs the job again after the cloud clients'
    // back-off, and again with a longer wait each time the cloud still cannot be reached, until a run gets
    // through (whatever it then stores) or the server stops. A notification meanwhile runs at once.
    void retryUntilDownloaded();

protected:
    // Stops and joins the worker; a receiver calls it first in its destructor, so that no run outlives the
    // members its job uses. Later calls do nothing.
    void stop();

private:
    enum class RunOutcome
    {
        Done,
        CloudUnreachable,
    };

    void run();
    // Waits, under the lock, until a run is due; false when the worker is to end.
    bool waitForRun(std::unique_lock<std::mutex>& lock);
    RunOutcome runJob(bool retrying);

    IReporting* m_reporting;
    std::string m_name;
    std::function<bool()> m_job;
    utils::ITimeSource& m_time;
    bool m_stopping = false;
    bool m_pending = false;
    // Set while a download that missed the cloud is owed; the next try is due at m_retryAt.
    std::unique_ptr<microservice_api::CallBackoff> m_retryBackoff;
    std::chrono::steady_clock::time_point m_retryAt{};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_worker;
};

}  // namespace microservice
