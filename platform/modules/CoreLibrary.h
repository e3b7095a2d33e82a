#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/modules/ModuleAbi.h"

namespace modcore
{
// Stands in for the system library loader for the framework core: "loading" a verified core file gives a
// library handle whose export "module_init_entry" brings up one instance of the core built into this program.
// Each loaded library has its own entry and dispatch functions, so that a new core can be loaded beside the
// running one and take over from it. A handful of libraries can be loaded at once.
using CoreLibraryHandle = void*;

constexpr std::string_view kModuleInitEntryName = "module_init_entry";

// A handle, or null when the image is not a module file or every library place is taken.
CoreLibraryHandle loadCoreLibrary(const std::uint8_t* image, std::size_t size);
// The library's export of that name, or null.
korvan_modules_framework::ModuleInitEntry coreLibraryExport(CoreLibraryHandle library, std::string_view name);
// Frees the library; a core that was not unloaded through its entry is unloaded here.
void freeCoreLibrary(CoreLibraryHandle library);

// How many core libraries are loaded now.
std::size_t loadedCoreLibraryCount();

}  // namespace modcore
