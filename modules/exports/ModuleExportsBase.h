#pragma once

#include <memory>

namespace korvan_modules_framework
{

class KorvanModuleManager;
class ModuleInstance;

// Keeps a module instance from being replaced or dropped while the object lives: it holds the module's lock
// shared. Without a manager nothing is locked and every operation of a derived class reports failure.
class ModuleExportsBase
{
public:
    explicit ModuleExportsBase(std::shared_ptr<KorvanModuleManager> manager);
    virtual ~ModuleExportsBase();

    ModuleExportsBase(const ModuleExportsBase&) = delete;
    ModuleExportsBase& operator=(const ModuleExportsBase&) = delete;

    const std::shared_ptr<KorvanModuleManager>& manager() const noexcept { return m_manager; }
    // The manager's current instance, or none.
    std::shared_ptr<ModuleInstance> instance() const;

protected:
    // Lets a derived destructor drop the lock before it drops the instance.
    void releaseLock();

private:
    std::shared_ptr<KorvanModuleManager> m_manager;
    bool m_locked = false;
};

}  // namespace korvan_modules_framework
