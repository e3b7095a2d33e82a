#include "rules/loading/CreateRulesEngine.h"

#include <vector>

#include "db/access/IDataAccess.h"
#include "rules/engine/RulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{

std::unique_ptr<IEngine> createRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           cloudutils::IModuleInfoCache& moduleInfoCache,
                                           [[maybe_unused]] groups::IGroupsManager& groupsManager,
                                           telemetry::ITelemetryClient& telemetry,
                                           [[maybe_unused]] bool includeLegacyProperties)
{
    // Each provider is owned from the moment it exists, so a failure part-way frees the ones built.
    std::vector<std::unique_ptr<IPropertiesProvider>> providers;
    for (const auto& factory : builtInPropertiesProviderFactories())
        if (auto provider = factory())
            providers.push_back(std::move(provider));
    return RulesEngine::create(reporting, configuration, telemetry, moduleInfoCache, std::move(providers));
}

std::unique_ptr<RuleEngineLazyLoaderWrapper>
createSharedRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                        cloudutils::IModuleInfoCache& moduleInfoCache, groups::IGroupsManager& groupsManager,
                        telemetry::ITelemetryClient& telemetry, da::IDataAccessFactory& dataAccessFactory)
{
    return std::make_unique<RuleEngineLazyLoaderWrapper>(
        reporting, dataAccessFactory,
        [&] { return createRulesEngine(reporting, configuration, moduleInfoCache, groupsManager, telemetry, true); },
        [&configuration](IReporting& sink, da::IDataAccess& dataAccess, IEngine& engine) {
            loadActiveRules(sink, dataAccess, configuration, engine);
        });
}

}  // namespace rules
