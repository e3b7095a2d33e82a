#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "db/access/DataAreaSupplier.h"
#include "rules/engine/IRuleEngineReloader.h"
#include "rules/engine/RuleEngineSyncWrapper.h"

class IReporting;

namespace da
{
class IStoredRulesData;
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
    using RulesLoader = std::function<void(IReporting&, da::IStoredRulesData&, IEngine&)>;

    // Builds nothing yet. Each load reads through a new object of `rules`.
    RuleEngineLazyLoaderWrapper(IReporting& reporting, da::DataAreaSupplier<da::IStoredRulesData> rules,
                                EngineBuilder builder, RulesLoader loader);
    ~RuleEngineLazyLoaderWrapper() override;

    // Makes sure an engine is held and holds the current rules. A loading error leaves through the caller;
    // the engine held before stays and the next call tries again. Once rules have been loaded, a call that
    // finds another thread loading returns at once: the held engine serves until the new one replaces it.
    void ensureLoaded();
    // Marks the held rules stale; the next ensureLoaded rebuilds them. Nothing to do before the first load.
    // Never waits for a load under way: one that read the rules before the mark is followed by another.
    void markForReload() override;

private:
    da::DataAreaSupplier<da::IStoredRulesData> m_rules;
    EngineBuilder m_builder;
    RulesLoader m_loader;
    // The marks so far, and how many of them the held rules had seen when they were read (none: not loaded).
    std::atomic<std::uint64_t> m_marks{0};
    std::optional<std::uint64_t> m_loadedMarks;  // under the loader mutex
    std::atomic<bool> m_everLoaded{false};
    std::mutex m_loaderMutex;
};

}  // namespace rules
