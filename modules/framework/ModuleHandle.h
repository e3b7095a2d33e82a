#pragma once

#include <cstdint>
#include <memory>

#include "modules/framework/ModuleCoreHolder.h"
#include "platform/modules/ModuleAbi.h"

namespace korvan_modules_framework
{

// One opened module instance of the core. Moved, never copied; destroying an open handle closes it.
class ModuleHandle
{
public:
    ModuleHandle(ModuleCoreHolderPtr core, std::uint32_t moduleId,
                 korvan_modules_framework::ModuleCallback hostCallback);
    ModuleHandle(ModuleHandle&& other) noexcept;
    ModuleHandle& operator=(ModuleHandle&& other) noexcept;
    ModuleHandle(const ModuleHandle&) = delete;
    ModuleHandle& operator=(const ModuleHandle&) = delete;
    virtual ~ModuleHandle();

    // Closes the handle first when it is open; opens the module (3018) by id, or the given file when one is given,
    // and on success reads its dispatch (3021) and build (3022).
    bool open(std::uint32_t flags, const char* filePath = nullptr);
    // Sends 3020 and forgets handle and dispatch.
    void close();

    bool isOpen() const noexcept { return m_coreHandle != 0; }
    std::uint64_t coreHandle() const noexcept { return m_coreHandle; }
    korvan_modules_framework::ModuleCallback dispatch() const noexcept { return m_dispatch; }
    std::uint32_t moduleId() const noexcept { return m_moduleId; }
    std::uint32_t build() const noexcept { return m_build; }
    std::uint32_t lastStatus() const noexcept { return m_lastStatus; }
    const ModuleCoreHolderPtr& core() const noexcept { return m_core; }

private:
    ModuleCoreHolderPtr m_core;
    std::uint64_t m_coreHandle = 0;
    korvan_modules_framework::ModuleCallback m_dispatch = nullptr;
    std::uint32_t m_moduleId = 0;
    korvan_modules_framework::ModuleCallback m_hostCallback = nullptr;
    std::uint32_t m_build = 0;
    std::uint32_t m_lastStatus = 0;
};

// A module instance shared by its manager and its users; the last owner closes it.
class ModuleInstance : public ModuleHandle
{
public:
    explicit ModuleInstance(ModuleHandle&& handle) noexcept : ModuleHandle(std::move(handle)) {}
};

}  // namespace korvan_modules_framework
