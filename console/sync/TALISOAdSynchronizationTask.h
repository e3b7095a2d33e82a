#pragma once

#include <string>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace console
{
class IKorvanOrvelConnector;
}  // namespace console
class IReporting;

namespace console_sync
{

// Keeps a server task on the on-premises console that synchronises the console's user directory, and starts
// it on every run. The console holds the only state: the server task with the name below.
class TALISOAdSynchronizationTask : public utils::PeriodicTask
{
public:
    static constexpr utils::Ticks kDefaultInterval{8 * utils::kTicksPerHour};
    static constexpr std::int32_t kMaxFailures = 10;

    // The connector is not owned. `Server.AdSynchFrequency` (a bare number counts hours) is the interval; with
    // `Server.AdSynchHourOffsetFromMidnight` the first run is placed that many hours after midnight, else it is
    // due at once, both on `clock`. Throws PeriodicTaskStartError when that placement is impossible.
    TALISOAdSynchronizationTask(IReporting& reporting, std::string name,
                                const utils::ConfigurationManager& configuration,
                                console::IKorvanOrvelConnector* connector, utils::ITimeSource& clock);

    // The console task's name and description.
    static const std::string& consoleTaskName();
    static const std::string& consoleTaskDescription();

    // One check and start; failures are logged, never thrown.
    void run();

private:
    void synchronize();

    console::IKorvanOrvelConnector* m_connector;
};

}  // namespace console_sync
