#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/RuleEngineSyncWrapper.h"

class IReporting;

namespace da
{
class IDataAccess;
class IDataAccessFactory;
}  // namespace da

namespace rules
{

// The application's shared rule engine, built from the database on first need and rebuilt off to the side
// after rules or exclusions changed, so that evaluation never sees a half-filled engine.
class RuleEngineLazyLoaderWrapper final : public RuleEngineSyncWrapper, public IRuleEngineReloader
{
public:
    // Builds a new, empty engine (with the settings, module information, groups and telemetry it needs).
    using EngineBuilder = std::function<std::unique_ptr<IEngine>()>;
    // Fills an engine with the active rules and exclusions of the database.
    using RulesLoader = std::function<void(IReporting&, da::IDataAccess&, IEngine&)>;

    // Builds nothing yet.
    RuleEngineLazyLoaderWrapper(IReporting& reporting, da::IDataAccessFactory& dataAccessFactory, EngineBuilder builder,
                                RulesLoader loader);
    ~RuleEngineLazyLoaderWrapper() override;

    // Makes sure an engine is held and holds the current rules. A loading error leaves through the caller;
    // the engine held before stays and the next call tries again.
    void ensureLoaded();
    // Marks the held rules stale; the next ensureLoaded rebuilds them. Nothing to do before the first load.
    void markForReload() override;

private:
    da::IDataAccessFactory& m_dataAccessFactory;
    EngineBuilder m_builder;
    RulesLoader m_loader;
    bool m_loaded = false;
    std::mutex m_loaderMutex;
};

}  // namespace rules
