/*
 * Keeps the running instance of one module and swaps it for a newer one. reload probes the build
 * on disk, opens the module fully unless the running instance stays, and passes the handle to
 * install, which puts it in place under the exclusive module lock. m_mutex guards just the
 * instance pointer; where both locks are needed, the module lock is taken first.
 */
#include "modules/framework/KorvanModuleManager.h"

#include <utility>

#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

KorvanModuleManager::KorvanModuleManager(ModuleCoreHolderPtr core, const ModuleDescriptor& descriptor,
                                         kmf::ModuleCallback hostCallback)
    : m_core(std::move(core)), m_descriptor(descriptor), m_hostCallback(hostCallback)
{
}

KorvanModuleManager::~KorvanModuleManager() = default;

std::shared_ptr<ModuleInstance> KorvanModuleManager::instance() const
{
    const std::lock_guard lock(m_mutex);
    return m_instance;
}

std::uint32_t KorvanModuleManager::reload()
{
    ModuleHandle handle(m_core, id(), m_hostCallback);
    if (!handle.open(openFlags() | kmf::open_flag::kProbe))
        return handle.lastStatus();
    if (const auto current = instance(); current && current->build() == handle.build())
    {
        // A module that does not know this message counts as agreeing to stay; other answers lead
        // to a full open although the builds are equal.
        const std::uint32_t answer = kmf::callModule(current->dispatch(), kmf::module_message::kKeepRunning, {});
        if (answer == kmf::status::kSuccess || answer == kmf::status::kNotHandled)
            return kmf::status::kAlreadyLoaded;
    }
    if (!handle.open(openFlags()))
        return handle.lastStatus();
    return install(std::move(handle)) ? kmf::status::kSuccess : kmf::status::kFailure;
}

bool KorvanModuleManager::install(ModuleHandle handle)
{
    auto installed = std::make_shared<ModuleInstance>(std::move(handle));
    // Declared outside the locked block, so the old instance is let go after both locks are
    // released.
    std::shared_ptr<ModuleInstance> previous;
    {
        const std::unique_lock exclusive(m_moduleLock);
        const auto current = instance();
        if (installed->dispatch() != nullptr)
        {
            const std::uint32_t answer = kmf::callModule(installed->dispatch(), kmf::module_message::kReplaceInstance,
                                                         {current ? current->coreHandle() : 0});
            if (answer != kmf::status::kSuccess && answer != kmf::status::kNotHandled)
                return false;
        }
        // Taken only after instance() has returned, because that call locks the same non-recursive
        // mutex.
        const std::lock_guard lock(m_mutex);
        previous = std::exchange(m_instance, std::move(installed));
    }
    // The replaced instance closes when its last owner lets it go, here or with a user that still holds it.
    return true;
}

void KorvanModuleManager::dropInstance()
{
    std::shared_ptr<ModuleInstance> dropped;
    {
        const std::unique_lock exclusive(m_moduleLock);
        const std::lock_guard lock(m_mutex);
        dropped = std::move(m_instance);
    }
}

// The manager must not be null. A thread holding this object must not call install or dropInstance
// on that manager, as both wait for the shared lock to go.
ScopedModuleHandleLocked::ScopedModuleHandleLocked(KorvanModuleManagerPtr manager) : m_manager(std::move(manager))
{
    m_manager->lockShared();
}

ScopedModuleHandleLocked::~ScopedModuleHandleLocked()
{
    m_manager->unlockShared();
}

}  // namespace korvan_modules_framework
