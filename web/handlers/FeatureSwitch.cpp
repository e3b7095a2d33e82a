#include "web/handlers/FeatureSwitch.h"

#include <limits>

#include "common/config/ConfigurationManager.h"

namespace web
{

bool isFeatureEnabled(const utils::ConfigurationManager* configuration, std::uint32_t mask)
{
    constexpr std::uint32_t kAll = std::numeric_limits<std::uint32_t>::max();
    const std::uint32_t features = configuration ? configuration->getUIntAtPath("Server.EnabledFeatures", kAll) : kAll;
    return (features & mask) != 0;
}

}  // namespace web
