#pragma once

#include <memory>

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

namespace statistics
{

class IDetectionStatisticsDataAccessFactory;

// Copies the detection statistics, per computer and in total, to the management console.
class TalisoSyncDetectionStatisticsTask : public utils::PeriodicTask
{
public:
    static constexpr const char* kName = "TalisoSyncDetectionStatisticsTask";
    static constexpr utils::Ticks kDefaultInterval{3600 * utils::kTicksPerSecond};
    static constexpr int kDefaultDaysBack = 10;

    // Neither the factory nor the connector is owned; `time` serves the runs until the scheduler hands over its own.
    TalisoSyncDetectionStatisticsTask(IReporting& reporting, IDetectionStatisticsDataAccessFactory* dataAccess,
                                      console::IKorvanOrvelConnector* connector, utils::Ticks interval, int daysBack,
                                      utils::ITimeSource& time);

    // The task with `AlarmDetectionStats.Interval` and `AlarmDetectionStats.DaysBack`, or null when there is
    // no connector or the console's version is unknown or too old for the statistics.
    static std::unique_ptr<TalisoSyncDetectionStatisticsTask>
    createIfSupported(IReporting& reporting, const utils::ConfigurationManager& configuration,
                      IDetectionStatisticsDataAccessFactory* dataAccess, console::IKorvanOrvelConnector* connector,
                      utils::ITimeSource& time);

    // One export; never throws for database or console failures, which are logged.
    void run();

private:
    IDetectionStatisticsDataAccessFactory* m_dataAccess;
    console::IKorvanOrvelConnector* m_connector;
    int m_daysBack;
};

}  // namespace statistics
