#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "common/utils/Ticks.h"
#include "db/access/DataAreas.h"
#include "events/model/IEventsConsumer.h"

namespace rules
{
class AlarmsFloodPrevention;
}  // namespace rules

namespace eventwriter
{

// The flood prevention of the rules' alarms (rules/alarms/AlarmsFloodPrevention.h).
using AlarmsFloodPrevention = rules::AlarmsFloodPrevention;

}  // namespace eventwriter

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace eventwriter
{
class IFileDirCache;
}  // namespace eventwriter
namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace eventwriter
{
class IIncidentsWriter;
}  // namespace eventwriter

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

namespace eventwriter
{
class SqlDelayedWriters;
}  // namespace eventwriter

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

namespace eventwriter
{

// The data areas the event store writer calls beside its own SQL: the stored ids its allocators start
// after, the translated texts an alarm refers to, and the audit records of the alarms it resolves. Usually three
// areas of one use, which the writer keeps for its life.
struct WriterDataAreas
{
    std::shared_ptr<da::IDatabaseServerData> databaseServer;
    std::shared_ptr<da::IContentTranslationsData> translations;
    std::shared_ptr<da::IActionHistoryData> actionHistory;

    WriterDataAreas() = default;
    WriterDataAreas(std::shared_ptr<da::IDatabaseServerData> server,
                    std::shared_ptr<da::IContentTranslationsData> texts,
                    std::shared_ptr<da::IActionHistoryData> history)
        : databaseServer(std::move(server)), translations(std::move(texts)), actionHistory(std::move(history))
    {
    }
    // The three areas of one use.
    WriterDataAreas(const da::DataAreas& areas)  // NOLINT(google-explicit-constructor)
        : databaseServer(areas.area<da::IDatabaseServerData>()),
          translations(areas.area<da::IContentTranslationsData>()),
          actionHistory(areas.area<da::IActionHistoryData>())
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

// What one writer works with. The references and plain pointers are borrowed and must outlive the
// writer; a null pointer is a collaborator the writer goes without. The flood prevention and the incidents
// writer are kept by the writer (either may be empty), the delayed writers are shared with the maintenance
// tasks, and either callback may be empty.
struct SqlSyncWriterServices
{
    IReporting& reporting;
    dbc::IConnectionManager& connectionManager;
    utils::ConfigurationManager& configuration;
    const dbc::ISqlStatementsHandler& statements;
    // The clock the writer dates and ages what it stores by.
    utils::ITimeSource& time;
    WriterDataAreas data;
    groups::IGroupsManager* groupsManager = nullptr;
    std::shared_ptr<groups::INode> node = {};
    cloudutils::IModuleInfoCache* moduleInfoCache = nullptr;
    events::IAlarmReporter* alarmReporter = nullptr;
    da::NotificationHandler* notificationHandler = nullptr;
    IFileDirCache* fileDirCache = nullptr;
    std::shared_ptr<AlarmsFloodPrevention> floodPrevention = {};
    std::shared_ptr<IIncidentsWriter> incidentsWriter = {};
    std::shared_ptr<SqlDelayedWriters> delayedWriters = {};
    // Called when a batch stored users the server did not know.
    std::function<void()> onUsersAdded = {};
    // Called with the ids of the diagnostic tasks whose reports a batch stored.
    std::function<void(const std::unordered_set<int>&)> onDiagnosticTasksCompleted = {};
};

// Builds a writer; without thresholds every event and alarm is stored. No database work happens before
// the first event.
std::unique_ptr<SqlSyncWriter>
createSqlSyncWriter(SqlSyncWriterServices services,
                    std::optional<SqlSyncWriter::TimestampThresholds> thresholds = std::nullopt);

}  // namespace eventwriter
