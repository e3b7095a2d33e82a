#include "common/config/MachineRegistry.h"

#include <filesystem>

#include "common/config/ApplicationFileLocations.h"
#include "platform/Registry.h"

namespace utils
{

std::shared_ptr<platform::Registry> getMachineRegistry()
{
    static const auto registry = std::make_shared<platform::Registry>(
        std::filesystem::path(utils::getApplicationFileLocations().allUsersProfileDirectory()) / "registry.dat");
    return registry;
}

}  // namespace utils
