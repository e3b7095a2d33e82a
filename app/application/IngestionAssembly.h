#pragma once

#include <functional>
#include <memory>

#include "events/ingestion/EventsUploadHandler.h"

class IReporting;
namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace da
{
class NotificationHandler;
}  // namespace da
namespace utils
{
class ConfigurationManager;
class IPeriodicScheduler;
}  // namespace utils
namespace dbc
{
class IConnectionManager;
}
namespace da
{
class IDataAccessFactory;
}  // namespace da
namespace eventwriter
{
class SqlDelayedWriters;
}  // namespace eventwriter
namespace groups
{
class IGroupsCache;
class IGroupsManager;
}  // namespace groups
namespace cloudutils
{
class IModuleInfoCache;
}
namespace telemetry
{
class ITelemetryClient;
}
namespace rules
{
class FloodPreventionHandler;
class IRemediationDispatcher;
class ICloudRemediation;
class PooledRuleEvaluation;
class ITargetsForRulesAndExclusionsHandler;
class RuleEngineLazyLoaderWrapper;
class RulesActionsHandlerFactory;
}  // namespace rules
namespace control_channel
{
class IRulesEvaluationDataChangeHandler;
}
namespace events
{
class EventsStatisticMultithreaded;
class IAlarmReporter;
class RawEventsJsonStorage;
}  // namespace events

namespace kelvo_incidents
{
class ICloudIncidentReports;
}  // namespace kelvo_incidents

namespace eventwriter
{
class SqlBatchWriterFactory;
}  // namespace eventwriter
namespace application
{

class UploadNotifications;

// The agents' upload road: the upload handler with its event store writers and its notifications. Built
// before the agents' routes; scheduling starts with the agents' listener and ends before the Server Pool.
class IngestionAssembly
{
public:
    struct Collaborators
    {
        IReporting& reporting;
        utils::ConfigurationManager& configuration;
        utils::IPeriodicScheduler& scheduler;
        dbc::IConnectionManager& connections;
        const dbc::ISqlStatementsHandler& statements;
        da::IDataAccessFactory& dataAccess;
        groups::IGroupsManager& groups;
        groups::IGroupsCache* groupsCache = nullptr;
        events::IAlarmReporter& alarmReporter;
        events::EventsStatisticMultithreaded* statistics = nullptr;
        cloudutils::IModuleInfoCache* moduleInfoCache = nullptr;
        telemetry::ITelemetryClient* telemetry = nullptr;
        da::NotificationHandler* notifications = nullptr;
        std::shared_ptr<eventwriter::SqlDelayedWriters> delayedWriters;
        int storageDaysEvents = 0;
        int storageDaysAlarms = 0;
        bool cloud = false;
        // The shared engine the server evaluates the agents' events with; without it the agents' own rule
        // results are trusted.
        rules::RuleEngineLazyLoaderWrapper* ruleEngine = nullptr;
        // Narrows each computer's evaluation to the rules and exclusions aimed at it; without it every
        // rule applies everywhere.
        rules::ITargetsForRulesAndExclusionsHandler* ruleTargets = nullptr;
        // Where the rule actions send their remediations; without it the server takes no rule actions.
        rules::IRemediationDispatcher* remediations = nullptr;
        // Told once after a processing cycle that reported incidents; may be empty.
        std::function<void()> incidentsCallback{};
        // The alarm flood prevention of every upload, with the handler told of the exclusions it makes;
        // without either (or without notifications) every alarm is stored.
        rules::FloodPreventionHandler* floodPrevention = nullptr;
        control_channel::IRulesEvaluationDataChangeHandler* rulesDataChange = nullptr;
        // The cloud's hash blocking once the cloud owns the blocked hashes; null: the rule actions' own.
        std::shared_ptr<rules::ICloudRemediation> cloudRemediation{};
        // Keeps the rule engine's incidents in the cloud incident service as well; null: local incidents only.
        std::shared_ptr<kelvo_incidents::ICloudIncidentReports> cloudIncidentReports{};
    };

    // `pool` is the application's Server Pool, which outlives the handler's tasks.
    IngestionAssembly(const Collaborators& collaborators, events::UploadServerPool& pool);
    ~IngestionAssembly();
    IngestionAssembly(const IngestionAssembly&) = delete;
    IngestionAssembly& operator=(const IngestionAssembly&) = delete;

    const std::shared_ptr<events::EventsUploadHandler>& handler() const noexcept { return m_handler; }
    // The event store writers of the upload road, also used by the periodic rule matchers.
    eventwriter::SqlBatchWriterFactory& writers() const noexcept { return *m_writers; }
    // Lets the handler schedule and queues the bundles an earlier run left unprocessed.
    void start();
    void stop();
    // Null without a rule engine.
    const rules::PooledRuleEvaluation* ruleEvaluation() const noexcept { return m_ruleEvaluation.get(); }

private:
    std::unique_ptr<eventwriter::SqlBatchWriterFactory> m_writers;
    std::unique_ptr<UploadNotifications> m_notifications;
    std::shared_ptr<events::RawEventsJsonStorage> m_rawEvents;
    std::shared_ptr<rules::PooledRuleEvaluation> m_ruleEvaluation;
    std::shared_ptr<rules::RulesActionsHandlerFactory> m_ruleActions;
    std::shared_ptr<events::EventsUploadHandler> m_handler;
    bool m_restored = false;
};

}  // namespace application
