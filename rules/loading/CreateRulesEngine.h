#pragma once

#include <memory>

#include "db/access/DataAreaSupplier.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/RuleEngineLazyLoaderWrapper.h"

class IReporting;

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

namespace da
{
class IStoredRulesData;
}  // namespace da

namespace rules
{

// A new engine without rules, with one properties provider per rule component. includeLegacyProperties
// lets stored rules keep the properties that new definitions may no longer use; the console's definition
// checks turn it off. The module properties read their ages by time. The services are borrowed and must
// outlive the engine.
std::unique_ptr<IEngine> createRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           cloudutils::IModuleInfoCache& moduleInfoCache,
                                           groups::IGroupsManager& groupsManager,
                                           telemetry::ITelemetryClient& telemetry, utils::ITimeSource& time,
                                           bool includeLegacyProperties);

// The application's shared engine: built with legacy properties and filled with the active rules of the
// database on first use and after every reload mark.
std::unique_ptr<RuleEngineLazyLoaderWrapper>
createSharedRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                        cloudutils::IModuleInfoCache& moduleInfoCache, groups::IGroupsManager& groupsManager,
                        telemetry::ITelemetryClient& telemetry, utils::ITimeSource& time,
                        da::DataAreaSupplier<da::IStoredRulesData> rules);

}  // namespace rules
