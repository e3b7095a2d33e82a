#include "web/handlers/EnabledFeatures.h"

#include <limits>

#include "common/config/ConfigurationManager.h"

namespace web
{

bool isFeatureEnabled(const utils::ConfigurationManager* configuration, std::uint32_t bit)
{
    constexpr std::uint32_t allFeatures = std::numeric_limits<std::uint32_t>::max();
    const std::uint32_t features =
        configuration ? configuration->getUIntAtPath("Server.EnabledFeatures", allFeatures) : allFeatures;
    return (features & bit) != 0;
}

}  // namespace web
