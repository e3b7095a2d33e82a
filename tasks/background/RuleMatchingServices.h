#pragma once

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace cloudutils
{
class IModuleInfoCache;
}
namespace groups
{
class IGroupsManager;
class IGroupsCacheRead;
}  // namespace groups
namespace telemetry
{
class ITelemetryClient;
}
namespace events
{
class IAlarmReporter;
}
namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace tasks
{

// The shared services a rule matching task evaluates rules and stores alarms with; each locks itself and
// outlives the tasks. The rule engine needs the configuration it may change, not the task base's read-only
// view.
struct RuleMatchingServices
{
    utils::ConfigurationManager& configuration;
    cloudutils::IModuleInfoCache& moduleInfoCache;
    groups::IGroupsManager& groupsManager;
    telemetry::ITelemetryClient& telemetry;
    const dbc::ISqlStatementsHandler& statements;
    const groups::IGroupsCacheRead& groupsCache;
    events::IAlarmReporter& alarmReporter;
    events::IStoredEventsSource& storedEvents;
    // The rule engine's module properties read their ages by it.
    utils::ITimeSource& time;
};

}  // namespace tasks
