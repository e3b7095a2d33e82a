#include "modules/exports/ModuleExportsBase.h"

#include "modules/framework/KorvanModuleManager.h"

namespace korvan_modules_framework
{

ModuleExportsBase::ModuleExportsBase(std::shared_ptr<KorvanModuleManager> manager) : m_manager(std::move(manager))
{
    if (m_manager)
    {
        m_manager->lockShared();
        m_locked = true;
    }
}

ModuleExportsBase::~ModuleExportsBase()
{
    releaseLock();
}

void ModuleExportsBase::releaseLock()
{
    if (m_locked)
    {
        m_locked = false;
        m_manager->unlockShared();
    }
}

std::shared_ptr<ModuleInstance> ModuleExportsBase::instance() const
{
    return m_manager ? m_manager->instance() : nullptr;
}

}  // namespace korvan_modules_framework
