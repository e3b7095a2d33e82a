#pragma once

#include <memory>
#include <vector>

#include "rules/definitions/ErrorInfo.h"
#include "rules/engine/IEngine.h"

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

namespace pugi
{
class xml_node;
}

namespace telemetry
{
class ITelemetryClient;
}

namespace rules
{

class IPropertiesProvider;

// Builds the engine. The engine itself stays inside its unit; callers hold it as an IEngine.
class RulesEngine
{
public:
    RulesEngine() = delete;

    // An engine without rules over the given providers, indexed by component name (case ignored). The
    // five services are only handed on to the evaluators.
    static std::unique_ptr<IEngine> create(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           telemetry::ITelemetryClient& telemetry,
                                           cloudutils::IModuleInfoCache& moduleInfo, utils::ITimeSource& time,
                                           std::vector<std::unique_ptr<IPropertiesProvider>> providers);

    // Adds rule text as active rules: a "rule" element with ids -1, or every "rule" child of the node
    // under ids -1, -2, ... in document order, stopping at the first failure.
    static bool addRulesFromXml(IEngine& engine, const pugi::xml_node& node, utils::ErrorInfo& error);
};

}  // namespace rules
