#include "console/sync/TALISOAdSynchronizationTask.h"

#include <charconv>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/sync/SyncSettings.h"

namespace console_sync
{

namespace
{

constexpr const char* kFailedText = "Korvan Orvel: failed while trying to create/execute users synchronization task";

// Console server task states.
constexpr std::int32_t kStateScheduled = 10;
constexpr std::int32_t kStateRunning = 20;
constexpr std::int32_t kStateFinished = 30;
constexpr std::int32_t kStateFailed = 40;

std::optional<std::int64_t> readHourOffset(const utils::ConfigurationManager& configuration)
{
    const std::optional<std::string> text = configuration.findStringAtPath("Server.AdSynchHourOffsetFromMidnight");
    if (!text)
        return std::nullopt;
    std::int64_t hours = 0;
    const char* end = text->data() + text->size();
    const auto [rest, error] = std::from_chars(text->data(), end, hours);
    if (error != std::errc() || rest != end || hours < 0 || hours > 48)
        return std::nullopt;
    return hours;
}

}  // namespace

const std::string& TALISOAdSynchronizationTask::consoleTaskName()
{
    static const std::string name = "User Synchronization (VQ)";
    return name;
}

const std::string& TALISOAdSynchronizationTask::consoleTaskDescription()
{
    static const std::string description = fmt::format("{} Generated User Synchronization Task", "Korvan Sentivar");
    return description;
}

TALISOAdSynchronizationTask::TALISOAdSynchronizationTask(IReporting& reporting, std::string name,
                                                         const utils::ConfigurationManager& configuration,
                                                         console::IKorvanOrvelConnector* connector,
                                                         utils::ITimeSource& clock)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {}, utils::Ticks::max(), clock),
      m_connector(connector)
{
    setInterval(console_sync::readDuration(configuration, "Server.AdSynchFrequency", kDefaultInterval,
                                           utils::Ticks(utils::kTicksPerHour)));
    if (const auto hours = readHourOffset(configuration))
        scheduleFirstRun(utils::Ticks(*hours * utils::kTicksPerHour));
}

void TALISOAdSynchronizationTask::run()
{
    try
    {
        synchronize();
    }
    catch (const console::KorvanOrvelConnectorError&)
    {
        reporting().debug(kFailedText);
    }
}

void TALISOAdSynchronizationTask::synchronize()
{
    const std::vector<taliso::ServerTaskInfo> tasks = m_connector->getServerTasks().get();
    const taliso::ServerTaskInfo* found = nullptr;
    for (const auto& task : tasks)
        if (task.name == consoleTaskName())
        {
            found = &task;
            break;
        }

    boost::uuids::uuid toRun{};
    if (found != nullptr)
    {
        const std::int32_t state = found->first;
        const std::int32_t failures = found->third;
        if (state == kStateScheduled || state == kStateRunning)
            return;
        if (state == kStateFinished || (state == kStateFailed && failures < kMaxFailures))
        {
            toRun = found->uuid;
        }
        else if (state == kStateFailed)
        {
            m_connector->removeServerTask(found->uuid).get();
            reporting().error("Korvan Orvel: users synchronization task exceeded failures count and was recreated");
        }
    }
    if (toRun.is_nil())
        toRun = m_connector->createsStaffSynchronizationServerTask(consoleTaskName(), consoleTaskDescription()).get();
    if (toRun.is_nil())
    {
        reporting().debug(kFailedText);
        return;
    }
    m_connector->runServerTaskNow(toRun).get();
}

}  // namespace console_sync
