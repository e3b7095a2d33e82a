#include "web/settings/HealthCheckHandler.h"

#include "common/utils/ITimeSource.h"
#include "web/settings/JsonSwitch.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "common/errors/Bug.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TimestampText.h"
#include "db/SQLException.h"
#include "db/access/IConfigurationData.h"

namespace web
{

namespace
{

constexpr const char* kHealthCheckKey = "healthCheckTest";

}  // namespace

HealthCheckHandler::HealthCheckHandler(IReporting& reporting,
                                       da::DataAreaSupplier<da::IConfigurationData> configuration, Probes probes,
                                       utils::Ticks timeout, utils::ITimeSource& time)
    : m_reporting(reporting),
      m_configuration(std::move(configuration)),
      m_probes(std::move(probes)),
      m_timeout(timeout),
      m_time(time)
{
}

HealthCheckHandler::~HealthCheckHandler()
{
    std::lock_guard lock(m_slotsMutex);
    for (Slot& slot : m_slots)
        if (slot.thread.joinable())
            slot.thread.join();
}

bool HealthCheckHandler::checkDatabase(utils::TimePoint start)
{
    try
    {
        // The write is the test: the value is read by nothing.
        m_configuration()->setConfigValue(kHealthCheckKey,
                                          utils::formatTimestamp(start, "{:%Y-%m-%d %H:%M:%S}", true, true));
        return true;
    }
    catch (const dbc::SQLException& e)
    {
        m_reporting.errorWithException(e, "Health check: the database does not answer");
        return false;
    }
}

bool HealthCheckHandler::runCheck(Check check, utils::TimePoint start)
{
    switch (check)
    {
    case Database:
        return checkDatabase(start);
    case Console:
        return m_probes.consoleAvailable && m_probes.consoleAvailable();
    case IdentityServer:
        return !m_probes.identityServerAvailable || m_probes.identityServerAvailable();
    }
    VQ_BUG_IF(true, "a health check outside its enumeration");
    return false;
}

std::shared_ptr<HealthCheckHandler::Run> HealthCheckHandler::launch(Check check, utils::TimePoint start)
{
    std::lock_guard lock(m_slotsMutex);
    Slot& slot = m_slots[check];
    if (slot.run)
    {
        std::lock_guard runLock(slot.run->mutex);
        if (!slot.run->done)
            return slot.run;
    }
    // The previous run has ended, so joining its thread does not wait.
    if (slot.thread.joinable())
        slot.thread.join();
    auto run = std::make_shared<Run>();
    slot.run = run;
    slot.thread = std::thread([this, check, start, run] {
        bool result = false;
        std::exception_ptr error;
        try
        {
            result = runCheck(check, start);
        }
        catch (...)
        {
            // Raised again in the request that takes the result, never on this thread.
            error = std::current_exception();
        }
        {
            std::lock_guard runLock(run->mutex);
            run->done = true;
            run->result = result;
            run->error = error;
        }
        run->finished.notify_all();
    });
    return run;
}

bool HealthCheckHandler::await(Run& run, utils::TimePoint deadline)
{
    std::unique_lock lock(run.mutex);
    const auto systemDeadline = std::chrono::time_point_cast<std::chrono::system_clock::duration>(deadline);
    if (!run.finished.wait_until(lock, systemDeadline, [&run] { return run.done; }))
        return false;
    if (run.error)
        std::rethrow_exception(run.error);
    return run.result;
}

HttpReply HealthCheckHandler::fullStatus(const HttpRequest&, HttpRequestBodyView)
{
    const utils::TimePoint start = m_time.now();
    const std::shared_ptr<Run> database = launch(Database, start);
    const std::shared_ptr<Run> console = launch(Console, start);
    const std::shared_ptr<Run> identity = launch(IdentityServer, start);
    const utils::TimePoint deadline = start + m_timeout;
    const bool isDbWorking = await(*database, deadline);
    const bool isConsoleWorking = await(*console, deadline);
    const bool isIdsWorking = await(*identity, deadline);
    const bool health = isDbWorking && isConsoleWorking && isIdsWorking;

    const utils::TimePoint lastUpload = m_probes.lastUploadTime ? m_probes.lastUploadTime() : utils::TimePoint{};
    const utils::TimePoint lastAuthorized =
        m_probes.lastAuthorizedRequestTime ? m_probes.lastAuthorizedRequestTime() : utils::TimePoint{};

    utils::JsonSerializer json(false, "");
    json.beginObject();
    writeSwitch(json.writeName("health"), health);
    json.writeName("timestamp").writeTimePoint(start);
    writeSwitch(json.writeName("isDbWorking"), isDbWorking);
    writeSwitch(json.writeName("isTovraWorking"), isConsoleWorking);
    writeSwitch(json.writeName("isIdsWorking"), isIdsWorking);
    json.writeName("lastSignOfLife").writeTimePoint(std::max(lastUpload, lastAuthorized));
    json.endObject();
    return HttpReply::jsonReply(health ? 200 : 503, json.takeText());
}

HttpReply HealthCheckHandler::dbOnlyStatus(const HttpRequest&, HttpRequestBodyView)
{
    const utils::TimePoint start = m_time.now();
    const std::shared_ptr<Run> database = launch(Database, start);
    const bool isDbWorking = await(*database, start + m_timeout);

    utils::JsonSerializer json(false, "");
    json.beginObject();
    writeSwitch(json.writeName("health"), isDbWorking);
    json.writeName("timestamp").writeTimePoint(start);
    writeSwitch(json.writeName("isDbWorking"), isDbWorking);
    json.endObject();
    return HttpReply::jsonReply(isDbWorking ? 200 : 503, json.takeText());
}

}  // namespace web
