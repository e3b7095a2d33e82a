#pragma once

#include <string_view>

namespace utils
{
class ConfigurationManager;
}

namespace events
{

// A float setting of the section "Server_AutomaticEventFilterGeneration": the first source (policy,
// environment, settings file) whose value reads as a float wins; defaultValue when none does.
float getAutomaticEventFilterGenerationSetting(const utils::ConfigurationManager& configuration, std::string_view key,
                                               float defaultValue);

}  // namespace events
