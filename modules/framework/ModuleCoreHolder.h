#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "modules/framework/CoreLock.h"
#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/LoadedCore.h"

namespace korvan_modules_framework
{

// The framework's current core, its lock and the host callback handed to it.
class ModuleCoreHolder
{
public:
    explicit ModuleCoreHolder(korvan_modules_framework::ModuleCallback hostCallback);
    ~ModuleCoreHolder();

    korvan_modules_framework::ModuleCallback hostCallback() const noexcept { return m_hostCallback; }

    // Keeps the lock shared while a core with a dispatch is loaded; else returns empty and holds nothing.
    CoreAccess acquire();
    void release(const CoreAccess& core);

    // Sends one message to the current core under the shared lock; 7015 without a core.
    std::uint32_t call(std::uint32_t message, std::initializer_list<std::uint64_t> slots);

    // Replaces the current core (none unloads it). A new core is asked first (3039) whether it takes over from
    // the current one; when it refuses, the current core stays and false is returned. The previous core is
    // destroyed after the lock is released.
    bool setCore(std::unique_ptr<LoadedCore> core);

    // The current core's version text and build, read under the shared lock.
    std::optional<std::pair<std::string, std::uint32_t>> coreVersion();

private:
    korvan_modules_framework::ModuleCallback m_hostCallback;
    CoreLock m_lock;
    std::unique_ptr<LoadedCore> m_core;
};

using ModuleCoreHolderPtr = std::shared_ptr<ModuleCoreHolder>;

}  // namespace korvan_modules_framework
