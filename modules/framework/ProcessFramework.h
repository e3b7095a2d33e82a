#pragma once

#include <filesystem>
#include <memory>

#include "modules/framework/IKorvanModulesFramework.h"

// The process-wide framework through which the host services reach the core.
namespace korvan_modules_framework
{
// Stores the given framework as the process-wide one (an empty pointer clears it) and returns the one now stored.
IKorvanModulesFrameworkPtr swapMessageHandler(IKorvanModulesFrameworkPtr framework);
IKorvanModulesFrameworkPtr currentFramework();

// The process-wide framework's core for one operation; every non-empty result is released once.
struct CurrentCore
{
    IKorvanModulesFrameworkPtr framework;
    CoreAccess core;
};
CurrentCore acquireCurrentCore();
void releaseCurrentCore(CurrentCore& current);

// Whether the process-wide framework trusts the file; false without one.
bool verifyModuleFile(const std::filesystem::path& file, std::uint32_t flags);
}  // namespace korvan_modules_framework
