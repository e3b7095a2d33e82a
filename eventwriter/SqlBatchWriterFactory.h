#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "events/ingestion/IBatchWriter.h"
#include "rules/alarms/UploadFloodPrevention.h"

class IReporting;

namespace cloudutils
{
class IModuleInfoCache;
}  // namespace cloudutils
namespace da
{
class IDataAccessFactory;
class NotificationHandler;
}  // namespace da
namespace eventwriter
{
class FileDirCache;
class SqlDelayedWriters;
class SqlSyncWriter;
}  // namespace eventwriter
namespace dbc
{
class IConnectionManager;
class ISqlStatementsHandler;
}  // namespace dbc
namespace groups
{
class IGroupsManager;
}  // namespace groups
namespace kelvo_incidents
{
class ICloudIncidentReports;
}  // namespace kelvo_incidents
namespace utils
{
class ConfigurationManager;
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils
namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace eventwriter
{

// The event store writer of each processing cycle of the upload handler.
class SqlBatchWriterFactory : public events::IBatchWriterFactory
{
public:
    struct Collaborators
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        utils::IPeriodicScheduler& scheduler;
        utils::ITimeSource& time;
        dbc::IConnectionManager& connections;
        const dbc::ISqlStatementsHandler& statements;
        da::IDataAccessFactory& dataAccess;
        groups::IGroupsManager& groups;
        cloudutils::IModuleInfoCache* moduleInfoCache = nullptr;
        da::NotificationHandler* notifications = nullptr;
        std::shared_ptr<eventwriter::SqlDelayedWriters> delayedWriters;
        // {events and processes, alarms and modules} retention in days.
        std::function<std::pair<int, int>()> storageDays;
        // Without it the writers store every alarm.
        std::optional<rules::UploadFloodPreventionParts> floodPrevention;
        // Keeps the rule engine's incidents in the cloud incident service as well; null: local incidents only.
        std::shared_ptr<kelvo_incidents::ICloudIncidentReports> cloudIncidentReports;
        // The stored events the incidents of rule actions read their alarms' objects from; kept by the factory.
        std::unique_ptr<events::IStoredEventsSource> storedEvents;
    };

    explicit SqlBatchWriterFactory(Collaborators collaborators);
    ~SqlBatchWriterFactory() override;

    std::unique_ptr<events::IBatchWriter> createWriter(const std::shared_ptr<groups::INode>& node,
                                                       events::IAlarmReporter& alarmReporter) override;
    // The writer of the rule matchers' incident reports and attachments for one computer: in both passes,
    // and never ignoring a batch for its age, since what the matchers write carries no event of the agent.
    std::unique_ptr<events::IEventsConsumer> createMatcherWriter(const std::shared_ptr<groups::INode>& node,
                                                                 events::IAlarmReporter& alarmReporter);

private:
    std::unique_ptr<eventwriter::SqlSyncWriter> makeWriter(const std::shared_ptr<groups::INode>& node,
                                                           events::IAlarmReporter& alarmReporter, bool forUploads);

    Collaborators m_c;
    std::unique_ptr<eventwriter::FileDirCache> m_fileDirCache;
    std::unique_ptr<events::IStoredEventsSource> m_storedEvents;
};

}  // namespace eventwriter
