#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "common/utils/Ticks.h"
#include "events/model/IEventsConsumer.h"

namespace rules
{
class AlarmsFloodPrevention;
}  // namespace rules

namespace da
{

// The flood prevention of the rules' alarms (rules/alarms/AlarmsFloodPrevention.h).
using AlarmsFloodPrevention = rules::AlarmsFloodPrevention;

}  // namespace da

namespace utils
{
class ConfigurationManager;
}
namespace da
{
class IFileDirCache;
}  // namespace da
namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace da
{

class IIncidentsWriter;

}  // namespace da

namespace cloudutils
{
class IModuleInfoCache;
}
class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc

namespace da
{

class NotificationHandler;

}  // namespace da

namespace da
{
class SqlDelayedWriters;
}  // namespace da

namespace events
{
class IAlarmReporter;
}  // namespace events

namespace da
{
class IActionHistoryData;
class IContentTranslationsData;
class IDatabaseServerData;
}  // namespace da
namespace dbc
{
class IConnectionManager;
}
namespace groups
{
class INode;
}
namespace telemetry
{
class ITelemetryClient;
}

namespace da
{

// The data areas the event store writer calls beside its own SQL: the stored ids its allocators start
// after, the translated texts an alarm refers to, and the audit records of the alarms it resolves. Usually three
// views of one data access, which the writer keeps for its life.
struct WriterDataAreas
{
    std::shared_ptr<IDatabaseServerData> databaseServer;
    std::shared_ptr<IContentTranslationsData> translations;
    std::shared_ptr<IActionHistoryData> actionHistory;

    WriterDataAreas() = default;
    WriterDataAreas(std::shared_ptr<IDatabaseServerData> server, std::shared_ptr<IContentTranslationsData> texts,
                    std::shared_ptr<IActionHistoryData> history)
        : databaseServer(std::move(server)), translations(std::move(texts)), actionHistory(std::move(history))
    {
    }
    // One object that is all three areas; converted where its whole type is known.
    template <class Access>
    WriterDataAreas(const std::shared_ptr<Access>& access)  // NOLINT(google-explicit-constructor)
        : databaseServer(access), translations(access), actionHistory(access)
    {
    }
};

// The event store writer as the ingestion pipeline sees it: one per processing run of one computer. It
// is fed every event of the run twice, once in the module pass and once in the event pass, each pass
// ending with flush, which writes the collected batch.
class SqlSyncWriter : public events::IEventsConsumer
{
public:
    // A small bit set: 1 the module pass, 2 the event pass; 3 (both) until setMode is called.
    enum Mode : std::uint32_t
    {
        ModulePass = 1,
        EventPass = 2,
        BothPasses = 3,
    };

    // Events older than the first time point and alarms older than the second are not stored (100 ns
    // ticks since 1970-01-01 UTC).
    struct TimestampThresholds
    {
        std::int64_t events = 0;
        std::int64_t alarms = 0;
    };

    ~SqlSyncWriter() override = default;
    virtual void setMode(Mode mode) = 0;
};

// Builds a writer. Every pointer is borrowed and must outlive the writer, except the flood prevention
// and the incidents writer, which the writer owns (either may be empty), and the shared objects. No
// database work happens before the first event.
std::unique_ptr<SqlSyncWriter> createSqlSyncWriter(
    IReporting& reporting, dbc::IConnectionManager* connectionManager, utils::ConfigurationManager* configuration,
    groups::IGroupsManager* groupsManager, std::shared_ptr<groups::INode> node,
    cloudutils::IModuleInfoCache* moduleInfoCache, const dbc::ISqlStatementsHandler* statements,
    events::IAlarmReporter* alarmReporter, telemetry::ITelemetryClient* telemetry,
    NotificationHandler* notificationHandler, da::IFileDirCache* fileDirCache, WriterDataAreas data,
    std::shared_ptr<AlarmsFloodPrevention> floodPrevention, std::shared_ptr<IIncidentsWriter> incidentsWriter,
    std::shared_ptr<da::SqlDelayedWriters> delayedWriters, std::optional<SqlSyncWriter::TimestampThresholds> thresholds,
    std::optional<utils::TimePoint> timePoint, std::function<void()> onUsersAdded,
    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted);

}  // namespace da
