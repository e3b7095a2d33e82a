#include "platform/modules/InProcessModules.h"

#include <map>
#include <mutex>

namespace korvan_modules_framework
{
namespace
{
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, ModuleInitEntry, std::less<>>& registry()
{
    static std::map<std::string, ModuleInitEntry, std::less<>> entries;
    return entries;
}
}  // namespace

void registerInProcessModule(const std::string& name, ModuleInitEntry entry)
{
    const std::lock_guard lock(registryMutex());
    registry()[name] = entry;
}

void unregisterInProcessModule(const std::string& name)
{
    const std::lock_guard lock(registryMutex());
    registry().erase(name);
}

ModuleInitEntry findInProcessModule(std::string_view name)
{
    const std::lock_guard lock(registryMutex());
    const auto found = registry().find(name);
    return found == registry().end() ? nullptr : found->second;
}

}  // namespace korvan_modules_framework
