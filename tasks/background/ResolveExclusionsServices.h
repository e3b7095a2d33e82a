#pragma once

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
}
namespace telemetry
{
class ITelemetryClient;
}
namespace rules
{
class ITargetsForRulesAndExclusionsHandler;
}
namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace tasks
{

// The shared services a resolve-exclusions task evaluates rules with; each locks itself and outlives the
// tasks. The rule engine needs the configuration it may change, not the task base's read-only view.
struct ResolveExclusionsServices
{
    utils::ConfigurationManager& configuration;
    cloudutils::IModuleInfoCache& moduleInfoCache;
    groups::IGroupsManager& groupsManager;
    telemetry::ITelemetryClient& telemetry;
    rules::ITargetsForRulesAndExclusionsHandler& targets;
    events::IStoredEventsSource& storedEvents;
    // The rule engine's module properties read their ages by it.
    utils::ITimeSource& time;
};

}  // namespace tasks
