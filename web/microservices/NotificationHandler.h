#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "web/http/HttpReply.h"

class IReporting;

namespace microservice
{

// The worker of a cloud change receiver: one thread that runs the download job whenever a notification asks
// for it. Notifications that arrive while a run is in progress fold into one further run.
class NotificationHandler
{
public:
    // Starts the worker at once.
    NotificationHandler(IReporting* reporting, std::string name, std::function<bool()> job);
    // Stops and joins the worker: a run in progress finishes, a pending one is dropped.
    ~NotificationHandler();
    NotificationHandler(const NotificationHandler&) = delete;
    NotificationHandler& operator=(const NotificationHandler&) = delete;

    // Requests a run and answers 200 at once; never waits for the job.
    web::HttpReply notify();

protected:
    // Stops and joins the worker; a receiver calls it first in its destructor, so that no run outlives the
    // members its job uses. Later calls do nothing.
    void stop();

private:
    void run();

    IReporting* m_reporting;
    std::string m_name;
    std::function<bool()> m_job;
    bool m_stopping = false;
    bool m_pending = false;
    std::mutex m_mutex;
    std::condition_variable m_condition;
    std::thread m_worker;
};

}  // namespace microservice
