#pragma once

#include <cstdint>
#include <string>

#include "platform/modules/CoreLibrary.h"
#include "platform/modules/ModuleAbi.h"

namespace korvan_modules_framework
{

// A framework core loaded from its module file, with the interface its entry filled in.
struct LoadedCore
{
    modcore::CoreLibraryHandle library = nullptr;
    korvan_modules_framework::ModuleInitEntry initEntry = nullptr;
    korvan_modules_framework::ModuleInterface moduleInterface;
    // From the module header: the version text (at most 95 characters) and the build.
    std::string version;
    std::uint32_t build = 0;

    LoadedCore() = default;
    LoadedCore(const LoadedCore&) = delete;
    LoadedCore& operator=(const LoadedCore&) = delete;
    // Tells the core to unload (reason 1) when its entry was found, then frees the library.
    ~LoadedCore();

    korvan_modules_framework::ModuleCallback dispatch() const noexcept { return moduleInterface.dispatch; }
};

}  // namespace korvan_modules_framework
