#pragma once

#include <string>
#include <string_view>

#include "platform/modules/ModuleAbi.h"

namespace korvan_modules_framework
{
// Code modules are built into the program and registered here under their module file name; the core opens one
// only when a trusted module file of that name exists (it gives the build and version), and then talks to the
// registered entry exactly as to a module it had loaded. No foreign code is ever loaded.
void registerInProcessModule(const std::string& name, ModuleInitEntry entry);
void unregisterInProcessModule(const std::string& name);
ModuleInitEntry findInProcessModule(std::string_view name);
}  // namespace korvan_modules_framework
