/*
 * Reads one float setting by putting the section name and a dot before the key.
 */
#include "events/pipeline/AutomaticEventFilterSettings.h"

#include <string>

#include "common/config/ConfigurationManager.h"

namespace events
{

float getAutomaticEventFilterGenerationSetting(const utils::ConfigurationManager& configuration, std::string_view key,
                                               float defaultValue)
{
    const std::string path = "Server_AutomaticEventFilterGeneration." + std::string(key);
    // The configuration works in double, so the value is narrowed: 0.1 comes back as the nearest
    // float.
    return static_cast<float>(configuration.getDouble(path, defaultValue));
}

}  // namespace events
