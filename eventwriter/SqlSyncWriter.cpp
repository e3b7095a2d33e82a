#include "eventwriter/SqlSyncWriter.h"

#include <utility>

#include "common/config/ConfigurationManager.h"
#include "common/utils/DurationText.h"
#include "eventwriter/SqlSyncWriterImpl.h"

using events::IAlarmReporter;

namespace da
{

std::unique_ptr<SqlSyncWriter> createSqlSyncWriter(
    IReporting& reporting, dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
    groups::IGroupsManager* groupsManager, std::shared_ptr<groups::INode> node,
    cloudutils::IModuleInfoCache* moduleInfoCache, const dbc::ISqlStatementsHandler* statements,
    IAlarmReporter* alarmReporter, telemetry::ITelemetryClient* /*telemetry*/, NotificationHandler* notificationHandler,
    da::IFileDirCache* fileDirCache, WriterDataAreas data, std::shared_ptr<AlarmsFloodPrevention> floodPrevention,
    std::shared_ptr<IIncidentsWriter> incidentsWriter, std::shared_ptr<da::SqlDelayedWriters> delayedWriters,
    std::optional<SqlSyncWriter::TimestampThresholds> thresholds, std::optional<utils::TimePoint> /*timePoint*/,
    std::function<void()> onUsersAdded, std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted)
{
    constexpr utils::Ticks kOneDay{864'000'000'000};
    const utils::Ticks vqrExpirationInterval =
        utils::durationOrDefault(configuration->findStringAtPath("Server.VqrExpirationInterval"), kOneDay);
    return std::make_unique<da::SqlSyncWriterImpl>(
        reporting, configuration, groupsManager, std::move(node), connectionManager, moduleInfoCache, statements,
        thresholds, std::move(onUsersAdded), std::move(onDiagnosticTasksCompleted), alarmReporter, notificationHandler,
        fileDirCache, std::move(data), std::move(floodPrevention), std::move(incidentsWriter),
        std::move(delayedWriters), vqrExpirationInterval);
}

}  // namespace da
