#pragma once

#include <cstdint>

namespace utils
{
class ConfigurationManager;
}

namespace web
{

// Whether the mask shares a bit with the setting Server.EnabledFeatures (every bit set when absent, and
// without a configuration).
bool isFeatureEnabled(const utils::ConfigurationManager* configuration, std::uint32_t mask);

}  // namespace web
