/*
 * Owns the current core and guards it with one lock: users hold it shared between acquire and
 * release, and setCore swaps the core under the exclusive lock. The pointers in a CoreAccess are
 * valid until its release, so a core is not replaced in the middle of a call.
 */
#include "modules/framework/ModuleCoreHolder.h"

#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

ModuleCoreHolder::ModuleCoreHolder(kmf::ModuleCallback hostCallback) : m_hostCallback(hostCallback) {}

ModuleCoreHolder::~ModuleCoreHolder() = default;

CoreAccess ModuleCoreHolder::acquire()
{
    m_lock.lockShared();
    if (m_core && m_core->dispatch() != nullptr)
        return CoreAccess{m_core.get(), m_core->dispatch()};
    m_lock.unlockShared();
    return {};
}

void ModuleCoreHolder::release(const CoreAccess& core)
{
    if (core)
        m_lock.unlockShared();
}

std::uint32_t ModuleCoreHolder::call(std::uint32_t message, std::initializer_list<std::uint64_t> slots)
{
    const CoreAccess core = acquire();
    if (!core)
        return kmf::status::kNoDispatch;
    const std::uint32_t result = kmf::callModule(core.dispatch, message, slots);
    release(core);
    return result;
}

bool ModuleCoreHolder::setCore(std::unique_ptr<LoadedCore> core)
{
    m_lock.lockExclusive();
    if (core)
    {
        // The new core is handed the current LoadedCore, or a null pointer when there is none;
        // kNotHandled counts as consent.
        const std::uint32_t answer =
            kmf::callModule(core->dispatch(), kmf::core_message::kTakeOver, {kmf::slot(m_core.get())});
        if (answer != kmf::status::kSuccess && answer != kmf::status::kNotHandled)
        {
            m_lock.unlockExclusive();
            return false;
        }
    }
    std::unique_ptr<LoadedCore> previous = std::move(m_core);
    m_core = std::move(core);
    m_lock.unlockExclusive();
    // Destroying the old core calls its entry with reason 1, so that call runs without the lock.
    previous.reset();
    return true;
}

std::optional<std::pair<std::string, std::uint32_t>> ModuleCoreHolder::coreVersion()
{
    m_lock.lockShared();
    std::optional<std::pair<std::string, std::uint32_t>> result;
    // A loaded core without a version text gives no result here either.
    if (m_core && !m_core->version.empty())
        result.emplace(m_core->version, m_core->build);
    m_lock.unlockShared();
    return result;
}

}  // namespace korvan_modules_framework
