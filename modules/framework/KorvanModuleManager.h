#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "modules/framework/ModuleCoreHolder.h"
#include "modules/framework/ModuleDescriptor.h"
#include "modules/framework/ModuleHandle.h"

namespace korvan_modules_framework
{

// Opens, replaces and drops the instances of one managed module. Users of the instance hold the module lock
// shared; installing or dropping an instance takes it exclusively and so waits for them.
class KorvanModuleManager
{
public:
    KorvanModuleManager(ModuleCoreHolderPtr core, const ModuleDescriptor& descriptor,
                        korvan_modules_framework::ModuleCallback hostCallback);
    virtual ~KorvanModuleManager();

    KorvanModuleManager(const KorvanModuleManager&) = delete;
    KorvanModuleManager& operator=(const KorvanModuleManager&) = delete;

    std::uint32_t id() const noexcept { return m_descriptor.id; }
    const ModuleDescriptor& descriptor() const noexcept { return m_descriptor; }
    std::uint32_t openFlags() const noexcept { return m_descriptor.openFlag; }

    // The current instance, or none.
    std::shared_ptr<ModuleInstance> instance() const;

    // Opens the module anew unless the running instance has the same build and agrees to keep running (3104).
    // 0 when a new instance was installed, 5000 when it refused the hand-over, else the status of the open.
    std::uint32_t reload();
    // Makes the handle the current instance when it accepts the hand-over (60001); false leaves the running one.
    virtual bool install(ModuleHandle handle);
    void dropInstance();

    void lockShared() { m_moduleLock.lock_shared(); }
    void unlockShared() { m_moduleLock.unlock_shared(); }

private:
    ModuleCoreHolderPtr m_core;
    const ModuleDescriptor& m_descriptor;
    korvan_modules_framework::ModuleCallback m_hostCallback;
    mutable std::mutex m_mutex;
    std::shared_mutex m_moduleLock;
    std::shared_ptr<ModuleInstance> m_instance;
};

using KorvanModuleManagerPtr = std::shared_ptr<KorvanModuleManager>;

// Holds a module's lock shared for its life, so that the instance stays while a status report uses it.
class ScopedModuleHandleLocked
{
public:
    explicit ScopedModuleHandleLocked(KorvanModuleManagerPtr manager);
    ~ScopedModuleHandleLocked();
    ScopedModuleHandleLocked(const ScopedModuleHandleLocked&) = delete;
    ScopedModuleHandleLocked& operator=(const ScopedModuleHandleLocked&) = delete;

    KorvanModuleManager& manager() const noexcept { return *m_manager; }
    std::shared_ptr<ModuleInstance> instance() const { return m_manager->instance(); }

private:
    KorvanModuleManagerPtr m_manager;
};

}  // namespace korvan_modules_framework
