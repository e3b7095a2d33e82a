#pragma once

#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;

namespace da
{
class IConfigurationData;
}  // namespace da
namespace utils
{
class ITimeSource;
}  // namespace utils

namespace web
{

// "/health" and "/health/events-ingress" for load balancers and monitors: whether the database, the
// management console and the identity server answer, each check on its own thread, all of a request's
// checks against one deadline. A check that hangs never holds a listener thread longer than the timeout:
// while it runs, later requests wait for that same run (up to their own deadline) instead of starting
// another one or queueing behind each other, so a dead dependency costs one thread per check, not one per
// request.
class HealthCheckHandler
{
public:
    // What the checks and the reply ask of the rest of the server. Empty functions: the console check fails
    // (no connector), the identity server counts as available, and the time stamps count as the epoch.
    struct Probes
    {
        std::function<bool()> consoleAvailable;
        std::function<bool()> identityServerAvailable;
        std::function<utils::TimePoint()> lastUploadTime;
        std::function<utils::TimePoint()> lastAuthorizedRequestTime;
    };

    // The database check writes through the supplier's objects; time dates the checks and their deadlines.
    HealthCheckHandler(IReporting& reporting, da::DataAreaSupplier<da::IConfigurationData> configuration, Probes probes,
                       utils::Ticks timeout, utils::ITimeSource& time);
    // Waits for the checks still running: they use what this handler borrows.
    ~HealthCheckHandler();
    HealthCheckHandler(const HealthCheckHandler&) = delete;
    HealthCheckHandler& operator=(const HealthCheckHandler&) = delete;

    HttpReply fullStatus(const HttpRequest& request, HttpRequestBodyView body);
    HttpReply dbOnlyStatus(const HttpRequest& request, HttpRequestBodyView body);

private:
    enum Check : std::size_t
    {
        Database = 0,
        Console = 1,
        IdentityServer = 2,
    };

    // One run of a check, shared by the requests that wait for it.
    struct Run
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool result = false;
        std::exception_ptr error;
    };

    struct Slot
    {
        std::shared_ptr<Run> run;
        std::thread thread;
    };

    std::shared_ptr<Run> launch(Check check, utils::TimePoint start);
    // The run's result once it has ended by the deadline, else false; an unexpected error of the check is
    // raised again here.
    static bool await(Run& run, utils::TimePoint deadline);
    bool checkDatabase(utils::TimePoint start);
    bool runCheck(Check check, utils::TimePoint start);

    IReporting& m_reporting;
    da::DataAreaSupplier<da::IConfigurationData> m_configuration;
    Probes m_probes;
    utils::Ticks m_timeout;
    utils::ITimeSource& m_time;
    std::mutex m_slotsMutex;
    std::array<Slot, 3> m_slots;
};

}  // namespace web
