#pragma once

#include <cstdint>

namespace korvan_modules_framework
{
class KorvanModuleManager;
}

namespace korvan_modules_framework
{

// A module the framework manages: its id and name, whether it is opened only on demand, the flag ORed into the
// open flags, and what runs after opening (false: the module failed to initialise) and before dropping it.
struct ModuleDescriptor
{
    std::uint32_t id;
    const char* name;
    bool lazy;
    std::uint32_t openFlag;
    bool (*init)(korvan_modules_framework::KorvanModuleManager& manager);
    void (*deinit)(korvan_modules_framework::KorvanModuleManager& manager);
};

// The row of a managed module id, or null.
const ModuleDescriptor* findModuleDescriptor(std::uint32_t id);

constexpr std::uint32_t kConfigurationEngineModuleId = 40;
constexpr std::uint32_t kTranslatorModuleId = 18;
constexpr std::uint32_t kEdrServerModuleId = 59;
}  // namespace korvan_modules_framework
