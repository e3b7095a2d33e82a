#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "rules/engine/IEngine.h"
#include "rules/engine/RuleEngineWrapperResetListener.h"

namespace rules
{

// Holds the shared engine under a mutex so that it can be replaced while others use it, and tells the
// reset listeners after every replacement.
class RuleEngineSyncWrapper
{
public:
    RuleEngineSyncWrapper() = default;
    virtual ~RuleEngineSyncWrapper();
    RuleEngineSyncWrapper(const RuleEngineSyncWrapper&) = delete;
    RuleEngineSyncWrapper& operator=(const RuleEngineSyncWrapper&) = delete;

    bool hasEngine() const;
    // Swaps the engine in, destroys the old one, then calls every listener that still exists.
    void reset(std::unique_ptr<IEngine> engine);
    // Kept weakly: a listener that is gone is skipped.
    void addResetListener(const std::shared_ptr<RuleEngineWrapperResetListener>& listener);
    // Runs the work with the held engine (null when none) under the engine mutex; false without an engine.
    bool withEngine(const std::function<void(IEngine&)>& work) const;

private:
    mutable std::mutex m_engineMutex;
    std::unique_ptr<IEngine> m_engine;
    std::mutex m_listenerMutex;
    std::vector<std::weak_ptr<RuleEngineWrapperResetListener>> m_listeners;
};

}  // namespace rules
