#include "rules/engine/RuleEngineLazyLoaderWrapper.h"

#include "db/access/IStoredRulesData.h"

namespace rules
{

RuleEngineLazyLoaderWrapper::RuleEngineLazyLoaderWrapper(IReporting& reporting,
                                                         da::DataAreaSupplier<da::IStoredRulesData> rules,
                                                         EngineBuilder builder, RulesLoader loader)
    : RuleEngineSyncWrapper(reporting),
      m_rules(std::move(rules)),
      m_builder(std::move(builder)),
      m_loader(std::move(loader))
{
}

RuleEngineLazyLoaderWrapper::~RuleEngineLazyLoaderWrapper() = default;

void RuleEngineLazyLoaderWrapper::ensureLoaded()
{
    std::unique_lock lock(m_loaderMutex, std::defer_lock);
    // A reload of a thousand rules takes seconds; processing cycles go on with the rules they have meanwhile
    // instead of all waiting for it.
    if (m_everLoaded.load() && !lock.try_lock())
        return;
    if (!lock.owns_lock())
        lock.lock();
    // From the first call on an engine is always held, even when loading fails.
    if (!hasEngine())
        reset(m_builder());
    const std::uint64_t marks = m_marks.load();
    if (m_loadedMarks == marks)
        return;
    const std::shared_ptr<da::IStoredRulesData> rules = m_rules();
    auto engine = m_builder();
    m_loader(reporting(), *rules, *engine);
    reset(std::move(engine));
    m_loadedMarks = marks;
    m_everLoaded.store(true);
}

void RuleEngineLazyLoaderWrapper::markForReload()
{
    // Before the first load there is nothing stale: that load reads the database afterwards.
    if (!hasEngine())
        return;
    m_marks.fetch_add(1);
}

}  // namespace rules
