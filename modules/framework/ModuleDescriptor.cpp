/*
 * Holds a fixed table of the managed modules and finds a row by scanning for its id, so ids have
 * to stay unique: the first match wins.
 */
#include "modules/framework/ModuleDescriptor.h"

#include "modules/exports/TamselExports.h"
#include "platform/modules/ModuleAbi.h"

namespace kmf = korvan_modules_framework;

namespace korvan_modules_framework
{

namespace
{

bool alwaysInitialised(korvan_modules_framework::KorvanModuleManager&)
{
    return true;
}

// Each row leaves deinit null, so whoever uses it has to test the pointer before calling.
constexpr ModuleDescriptor kModuleTable[] = {
    {kmf::kConfigurationEngineModuleId, "tamsel2_taliso", false, 0,
     &korvan_modules_framework::TamselExports::registerProduct, nullptr},
    {kmf::kTranslatorModuleId, "translator", false, 0, &alwaysInitialised, nullptr},
    {kmf::kEdrServerModuleId, "edrserver", true, kmf::open_flag::kDataModule, &alwaysInitialised, nullptr},
};
}  // namespace

// Id 59 passes two rows and returns the third; 41 matches none and gives null.
const ModuleDescriptor* findModuleDescriptor(std::uint32_t id)
{
    for (const ModuleDescriptor& descriptor : kModuleTable)
    {
        if (descriptor.id == id)
            return &descriptor;
    }
    return nullptr;
}

}  // namespace korvan_modules_framework
