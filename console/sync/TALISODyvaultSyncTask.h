#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/scheduler/PeriodicTask.h"
#include "common/utils/Ticks.h"
#include "console/connector/TalisoRecords.h"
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

// Pulls the console's report of sandbox analyses and stores every analysis state. The report position
// `LastDyvaultReportCSN` lives in the policy unit.
class TALISODyvaultSyncTask : public utils::PeriodicTask
{
public:
    static constexpr const char* kPositionKey = "LastDyvaultReportCSN";
    static constexpr utils::Ticks kDefaultInterval{900 * utils::kTicksPerSecond};

    // Nothing is owned; the configuration also keeps the position. The interval is
    // `Server.DyvaultReportSyncInterval`; the first run is due at once.
    TALISODyvaultSyncTask(IReporting& reporting, std::string name, utils::ConfigurationManager& configuration,
                          console::IKorvanOrvelConnector* connector, da::DataAreaSupplier<da::IConsoleSyncData> data,
                          utils::ITimeSource& time);

    // The position to ask from next time, given a report that is not empty: past the last record when none is
    // still being analysed, else at the record being analysed that later records do not overtake.
    static std::int64_t nextPosition(const std::vector<taliso::DyvaultInfo>& report);

    // One synchronisation; failures are logged, never thrown.
    void run();

private:
    void synchronize();

    utils::ConfigurationManager& m_configuration;
    console::IKorvanOrvelConnector* m_connector;
    da::DataAreaSupplier<da::IConsoleSyncData> m_data;
};

}  // namespace console_sync
