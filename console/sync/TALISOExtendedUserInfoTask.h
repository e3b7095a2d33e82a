#pragma once

#include <string>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"
#include "db/access/DataAreaSupplier.h"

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

namespace da
{
class IConsoleSyncData;
}  // namespace da

namespace console_sync
{

// Refreshes the directory details of users whose stored details have gone stale, from the on-premises console.
// The database's per-user update times decide who is asked; the task keeps nothing between runs.
class TALISOExtendedUserInfoTask : public utils::PeriodicTask
{
public:
    static constexpr utils::Ticks kDefaultFrequency{86400 * utils::kTicksPerSecond};
    static constexpr std::size_t kChunkSize = 2000;

    // Nothing is owned. `Server.AdInfoUpdateFrequency` (a bare number counts seconds) is the age after which
    // details are stale; the task runs every quarter of it, the first time at once.
    TALISOExtendedUserInfoTask(IReporting& reporting, std::string name,
                               const utils::ConfigurationManager& configuration,
                               console::IKorvanOrvelConnector* connector,
                               da::DataAreaSupplier<da::IConsoleSyncData> data, utils::ITimeSource& time);

    utils::Ticks updateFrequency() const { return m_frequency; }

    // One refresh; failures are logged, never thrown.
    void run();

private:
    struct Statistics;
    void refresh(Statistics& statistics);

    console::IKorvanOrvelConnector* m_connector;
    da::DataAreaSupplier<da::IConsoleSyncData> m_data;
    utils::Ticks m_frequency;
};

}  // namespace console_sync
