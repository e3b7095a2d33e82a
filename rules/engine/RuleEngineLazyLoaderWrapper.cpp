#include "rules/engine/RuleEngineLazyLoaderWrapper.h"

#include "db/access/IDataAccess.h"
#include "db/access/IDataAccessFactory.h"

namespace rules
{

RuleEngineLazyLoaderWrapper::RuleEngineLazyLoaderWrapper(IReporting& reporting,
                                                         da::IDataAccessFactory& dataAccessFactory,
                                                         EngineBuilder builder, RulesLoader loader)
    : RuleEngineSyncWrapper(reporting),
      m_dataAccessFactory(dataAccessFactory),
      m_builder(std::move(builder)),
      m_loader(std::move(loader))
{
}

RuleEngineLazyLoaderWrapper::~RuleEngineLazyLoaderWrapper() = default;

void RuleEngineLazyLoaderWrapper::ensureLoaded()
{
    std::lock_guard lock(m_loaderMutex);
    // From the first call on an engine is always held, even when loading fails.
    if (!hasEngine())
        reset(m_builder());
    if (m_loaded)
        return;
    auto dataAccess = m_dataAccessFactory.create();
    auto engine = m_builder();
    m_loader(reporting(), *dataAccess, *engine);
    reset(std::move(engine));
    m_loaded = true;
}

void RuleEngineLazyLoaderWrapper::markForReload()
{
    // Before the first load there is nothing stale: that load reads the database afterwards.
    if (!hasEngine())
        return;
    std::lock_guard lock(m_loaderMutex);
    m_loaded = false;
}

}  // namespace rules
