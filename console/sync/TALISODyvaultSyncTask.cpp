#include "console/sync/TALISODyvaultSyncTask.h"

#include <algorithm>
#include <limits>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "console/sync/SyncSettings.h"
#include "db/SQLException.h"
#include "db/access/IConsoleSyncData.h"
#include "db/statements/RetrySqlCall.h"

namespace console_sync
{

namespace
{

bool analysisInProgress(const taliso::DyvaultInfo& info)
{
    return info.state == taliso::DyvaultAnalysisState::Analysing ||
           info.state == taliso::DyvaultAnalysisState::Reanalysing;
}

da::DyvaultRecord toDyvaultRecord(const taliso::DyvaultInfo& info)
{
    da::DyvaultRecord record;
    record.fileHash = info.fileHash;
    record.state = static_cast<std::int32_t>(info.state);
    record.occurred = info.occurred;
    record.analyzed = info.analysisTime;
    if (info.score)
        record.score = *info.score;
    record.analysisKey = info.analysisKey;
    return record;
}

}  // namespace

TALISODyvaultSyncTask::TALISODyvaultSyncTask(IReporting& reporting, std::string name,
                                             utils::ConfigurationManager& configuration,
                                             console::IKorvanOrvelConnector* connector,
                                             da::DataAreaSupplier<da::IConsoleSyncData> data, utils::ITimeSource& time)
    : utils::PeriodicTask([this] { run(); }, reporting, std::move(name), {}, utils::Ticks::max(), time),
      m_configuration(configuration),
      m_connector(connector),
      m_data(std::move(data))
{
    setInterval(
        console_sync::readDuration(configuration, "Server.DyvaultReportSyncInterval", kDefaultInterval, std::nullopt));
}

std::int64_t TALISODyvaultSyncTask::nextPosition(const std::vector<taliso::DyvaultInfo>& report)
{
    std::int64_t largest = std::numeric_limits<std::int64_t>::min();
    std::size_t candidate = report.size();
    for (std::size_t i = 0; i < report.size(); ++i)
    {
        largest = std::max(largest, report[i].changeSequenceNumber);
        if (analysisInProgress(report[i]))
        {
            candidate = i;
            break;
        }
    }
    if (candidate == report.size())
    {
        // Unsigned arithmetic: the number after the largest one must not overflow into undefined behaviour.
        const auto next = static_cast<std::uint64_t>(largest) + 1;
        return static_cast<std::int64_t>(next & static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    }
    for (std::size_t later = candidate + 1; later < report.size(); ++later)
        if (analysisInProgress(report[candidate]) &&
            report[candidate].changeSequenceNumber < report[later].changeSequenceNumber)
            candidate = later;
    return report[candidate].changeSequenceNumber;
}

void TALISODyvaultSyncTask::run()
{
    try
    {
        synchronize();
    }
    catch (const dbc::SQLException& e)
    {
        dbc::errorLocalized(reporting(), e);
    }
    catch (const console::KorvanOrvelConnectorError& e)
    {
        reporting().logWithException(m_connector->isTransientError(e) ? Debug : Error, e,
                                     "Korvan Orvel: Error occurred while getting Dyvault report from Korvan Orvel");
    }
}

void TALISODyvaultSyncTask::synchronize()
{
    const std::int64_t position = console_sync::readServerInt64(m_configuration, kPositionKey, 0);
    const std::vector<taliso::DyvaultInfo> report = m_connector->getDyvaultReport(position).get();
    reporting().debug("TALISODyvaultSyncTask: query CSN > {}, number of results: {}", position, report.size());
    if (report.empty())
    {
        // The console knows nothing after the position: ask from the start next time.
        if (position != 0)
            console_sync::removeServerValue(m_configuration, kPositionKey);
        return;
    }

    const std::shared_ptr<da::IConsoleSyncData> access = m_data();
    for (const auto& info : report)
        access->addDyvaultInfo(toDyvaultRecord(info));
    console_sync::writeServerValue(m_configuration, kPositionKey, std::to_string(nextPosition(report)));
}

}  // namespace console_sync
