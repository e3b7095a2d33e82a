#include "app/statistics/TalisoSyncDetectionStatisticsTask.h"

#include <vector>

#include "app/statistics/IDetectionStatisticsDataAccess.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "db/SQLException.h"
#include "db/statements/RetrySqlCall.h"

namespace statistics
{

TalisoSyncDetectionStatisticsTask::TalisoSyncDetectionStatisticsTask(IReporting& reporting,
                                                                     IDetectionStatisticsDataAccessFactory* dataAccess,
                                                                     console::IKorvanOrvelConnector* connector,
                                                                     utils::Ticks interval, int daysBack,
                                                                     utils::ITimeSource& time)
    // The first run is due when the scheduler takes the task, by its clock: the scheduler counts each next run
    // from the one before, so a first run at the epoch would bring every run since 1970 back to back.
    : utils::PeriodicTask([this] { run(); }, reporting, kName, {}, interval, time),
      m_dataAccess(dataAccess),
      m_connector(connector),
      m_daysBack(daysBack)
{
}

std::unique_ptr<TalisoSyncDetectionStatisticsTask> TalisoSyncDetectionStatisticsTask::createIfSupported(
    IReporting& reporting, const utils::ConfigurationManager& configuration,
    IDetectionStatisticsDataAccessFactory* dataAccess, console::IKorvanOrvelConnector* connector,
    utils::ITimeSource& time)
{
    if (!connector || !connector->supportsDetectionStatistics().value_or(false))
        return nullptr;
    return std::make_unique<TalisoSyncDetectionStatisticsTask>(
        reporting, dataAccess, connector,
        configuration.getDurationAtPath("AlarmDetectionStats.Interval", kDefaultInterval),
        configuration.getIntAtPath("AlarmDetectionStats.DaysBack", kDefaultDaysBack), time);
}

void TalisoSyncDetectionStatisticsTask::run()
{
    std::vector<taliso::DeviceDetectionStatistics> perDevice;
    std::vector<taliso::DeviceDetectionStatisticsTotal> totals;
    try
    {
        auto access = m_dataAccess->createDataAccess();
        // An empty list is sent as it is: the console then knows there is nothing new.
        perDevice = access->getDetectionStatisticsForEachDevice(m_daysBack);
        totals = access->getDetectionStatisticsTotal();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
        return;
    }

    try
    {
        m_connector->exportDetectionStatistics(std::move(perDevice)).get();
        // The totals only follow a per-computer export that went through.
        m_connector->exportDetectionStatisticsTotal(std::move(totals)).get();
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        const int level = m_connector->isToleratedTransientFailure(e) ? Debug : Error;
        reporting().logException(level, e, "{}: Failed to export detection statistics to OV", getName());
    }
}

}  // namespace statistics
