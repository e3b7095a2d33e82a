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
namespace events
{
class IStoredEventsSource;
}  // namespace events

namespace tasks
{

// The shared services an advanced search evaluates its rule with; each locks itself and outlives the
// tasks. The rule engine needs the configuration it may change, not the task base's read-only view.
struct SearchServices
{
    utils::ConfigurationManager& configuration;
    cloudutils::IModuleInfoCache& moduleInfoCache;
    groups::IGroupsManager& groupsManager;
    telemetry::ITelemetryClient& telemetry;
    events::IStoredEventsSource& storedEvents;
    // The rule engine's module properties read their ages by it.
    utils::ITimeSource& time;
};

}  // namespace tasks
