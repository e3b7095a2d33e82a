#include "rules/engine/RuleEngineSyncWrapper.h"

#include <utility>

namespace rules
{

RuleEngineSyncWrapper::~RuleEngineSyncWrapper() = default;

bool RuleEngineSyncWrapper::hasEngine() const
{
    std::lock_guard lock(m_engineMutex);
    return m_engine != nullptr;
}

void RuleEngineSyncWrapper::reset(std::unique_ptr<IEngine> engine)
{
    std::unique_ptr<IEngine> old;
    {
        std::lock_guard lock(m_engineMutex);
        old = std::exchange(m_engine, std::move(engine));
        // The old engine goes while nobody can reach it any more.
        old.reset();
    }
    std::vector<std::weak_ptr<RuleEngineWrapperResetListener>> listeners;
    {
        std::lock_guard lock(m_listenerMutex);
        listeners = m_listeners;
    }
    for (const auto& weak : listeners)
        if (const auto listener = weak.lock())
            listener->onEngineReplaced();
}

void RuleEngineSyncWrapper::addResetListener(const std::shared_ptr<RuleEngineWrapperResetListener>& listener)
{
    std::lock_guard lock(m_listenerMutex);
    m_listeners.push_back(listener);
}

bool RuleEngineSyncWrapper::withEngine(const std::function<void(IEngine&)>& work) const
{
    std::lock_guard lock(m_engineMutex);
    if (!m_engine)
        return false;
    work(*m_engine);
    return true;
}

}  // namespace rules
