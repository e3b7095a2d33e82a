/*
 * Wraps one module handle of the core: open obtains it through a core message, close gives it
 * back, and the destructor calls close. A core handle of 0 stands for closed, and both moves rely
 * on that by zeroing the source, which then has nothing to close.
 */
#include "modules/framework/ModuleHandle.h"

#include <utility>

#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{

namespace kmf = korvan_modules_framework;

ModuleHandle::ModuleHandle(ModuleCoreHolderPtr core, std::uint32_t moduleId, kmf::ModuleCallback hostCallback)
    : m_core(std::move(core)), m_moduleId(moduleId), m_hostCallback(hostCallback)
{
}

ModuleHandle::ModuleHandle(ModuleHandle&& other) noexcept
    : m_core(other.m_core),
      m_coreHandle(std::exchange(other.m_coreHandle, 0)),
      m_dispatch(std::exchange(other.m_dispatch, nullptr)),
      m_moduleId(other.m_moduleId),
      m_hostCallback(other.m_hostCallback),
      m_build(other.m_build),
      m_lastStatus(other.m_lastStatus)
{
}

ModuleHandle& ModuleHandle::operator=(ModuleHandle&& other) noexcept
{
    if (this != &other)
    {
        // Has to come before m_core is replaced: the old handle belongs to the old core and would
        // be lost once overwritten.
        close();
        m_core = other.m_core;
        m_coreHandle = std::exchange(other.m_coreHandle, 0);
        m_dispatch = std::exchange(other.m_dispatch, nullptr);
        m_moduleId = other.m_moduleId;
        m_hostCallback = other.m_hostCallback;
        m_build = other.m_build;
        m_lastStatus = other.m_lastStatus;
    }
    return *this;
}

ModuleHandle::~ModuleHandle()
{
    close();
}

bool ModuleHandle::open(std::uint32_t flags, const char* filePath)
{
    close();
    if (!m_core)
    {
        m_lastStatus = kmf::status::kNoDispatch;
        return false;
    }
    std::uint64_t coreHandle = 0;
    // With a file path the id is sent as 0; without one, module 18 is sent as 18. The handle
    // arrives in a local, so a failed open leaves m_coreHandle at 0.
    m_lastStatus = m_core->call(kmf::core_message::kOpenHandle,
                                {filePath != nullptr ? 0u : m_moduleId, 0, flags, kmf::slot(filePath),
                                 kmf::slot(m_hostCallback), kmf::slot(&coreHandle)});
    if (m_lastStatus != kmf::status::kSuccess)
        return false;
    m_coreHandle = coreHandle;
    m_core->call(kmf::core_message::kGetDispatch, {m_coreHandle, kmf::slot(&m_dispatch)});
    m_core->call(kmf::core_message::kGetInfo,
                 {m_coreHandle, kmf::slot(nullptr), kmf::slot(nullptr), kmf::slot(&m_build), 0, 0, 0});
    return true;
}

void ModuleHandle::close()
{
    // The zero check lets close run twice, as when the destructor follows an explicit close.
    if (m_coreHandle != 0 && m_core)
        m_core->call(kmf::core_message::kCloseHandle, {m_coreHandle});
    m_coreHandle = 0;
    m_dispatch = nullptr;
}

}  // namespace korvan_modules_framework
