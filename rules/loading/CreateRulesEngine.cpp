/*
 * Assembles a rule engine from properties providers and wraps it for shared, lazy use.
 * createRulesEngine gathers provider factories from four sources, runs them and hands the
 * resulting providers to RulesEngine::create. createSharedRulesEngine builds no engine itself: it
 * gives the wrapper one callback that calls createRulesEngine and another that fills an engine
 * through loadActiveRules.
 */
#include "rules/loading/CreateRulesEngine.h"

#include <utility>
#include <vector>

#include "db/access/IStoredRulesData.h"
#include "rules/engine/RulesEngine.h"
#include "rules/loading/RulesLoading.h"
#include "rules/providers/BuiltInPropertiesProviders.h"
#include "rules/providers/IPropertiesProvider.h"

namespace rules
{

std::unique_ptr<IEngine> createRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                                           cloudutils::IModuleInfoCache& moduleInfoCache,
                                           groups::IGroupsManager& groupsManager,
                                           telemetry::ITelemetryClient& telemetry, utils::ITimeSource& time,
                                           bool includeLegacyProperties)
{
    std::vector<PropertiesProviderFactory> factories = builtInPropertiesProviderFactories();
    // Takes its list by value, so the temporary vector of each source can be passed directly.
    // Factories are appended in call order, which is also the order of the providers below.
    const auto append = [&factories](std::vector<PropertiesProviderFactory> more) {
        factories.insert(factories.end(), more.begin(), more.end());
    };
    // The legacy properties (the module's score, the computer properties of the safe flags) serve the
    // engines that run stored and uploaded rules; the rules editor's checks leave them out.
    append(moduleInfoPropertiesProviderFactories(moduleInfoCache, time, includeLegacyProperties));
    append(moduleReputationPropertiesProviderFactories(moduleInfoCache, includeLegacyProperties));
    append(computerPropertiesProviderFactories(groupsManager));
    // Each provider is owned from the moment it exists, so a failure part-way frees the ones built.
    std::vector<std::unique_ptr<IPropertiesProvider>> providers;
    // A factory may return null; it then contributes no provider, so the engine receives only
    // non-null pointers.
    for (const auto& factory : factories)
        if (auto provider = factory())
            providers.push_back(std::move(provider));
    return RulesEngine::create(reporting, configuration, telemetry, moduleInfoCache, time, std::move(providers));
}

std::unique_ptr<RuleEngineLazyLoaderWrapper>
createSharedRulesEngine(IReporting& reporting, utils::ConfigurationManager& configuration,
                        cloudutils::IModuleInfoCache& moduleInfoCache, groups::IGroupsManager& groupsManager,
                        telemetry::ITelemetryClient& telemetry, utils::ITimeSource& time,
                        da::DataAreaSupplier<da::IStoredRulesData> rules)
{
    return std::make_unique<RuleEngineLazyLoaderWrapper>(
        reporting, std::move(rules),
        [&] {
            // Capturing by reference stays valid after this function returns because the names
            // used here are references to the caller's services. A local or by-value parameter
            // used here would dangle.
            return createRulesEngine(reporting, configuration, moduleInfoCache, groupsManager, telemetry, time, true);
        },
        [&configuration, &time](IReporting& sink, da::IStoredRulesData& dataAccess, IEngine& engine) {
            loadActiveRules(sink, dataAccess, configuration, engine, time);
        });
}

}  // namespace rules
