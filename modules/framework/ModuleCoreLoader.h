#pragma once

#include <filesystem>
#include <memory>

#include "modules/framework/LoadedCore.h"
#include "platform/modules/IModuleFileVerifier.h"

class IReporting;

namespace corelib
{
// Finds the core's module file in the modules directory, checks that it is trusted, loads it, brings the core up
// with the host callback and tells it the modules directory (3023). None on any failure; a file that is refused,
// or that changed or was replaced while it was checked, is reported when reporting is given.
std::unique_ptr<korvan_modules_framework::LoadedCore>
loadModuleCore(korvan_modules_framework::ModuleCallback hostCallback, const std::filesystem::path& modulesDirectory,
               const korvan_modules_framework::IModuleFileVerifier& verifier, IReporting* reporting = nullptr);
}  // namespace corelib
