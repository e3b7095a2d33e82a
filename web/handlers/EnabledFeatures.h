#pragma once

#include <cstdint>

namespace utils
{
class ConfigurationManager;
}

namespace web
{

// Whether the bit is set in the setting Server.EnabledFeatures, read now; every feature is on by default
// and without a configuration.
bool isFeatureEnabled(const utils::ConfigurationManager* configuration, std::uint32_t bit);

}  // namespace web
