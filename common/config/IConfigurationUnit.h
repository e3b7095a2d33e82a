#pragma once

#include <filesystem>

namespace utils
{

// One source of settings (an INI file, the database...). The manager reads values through the
// concrete ConfigurationUnit; this interface is what every unit can do for its owner.
class IConfigurationUnit
{
public:
    virtual ~IConfigurationUnit() = default;

    // Logs where the unit's settings live (Debug).
    virtual void reportConfigPath() const = 0;
    virtual std::filesystem::path getConfigFilePath() const = 0;

    // Brings the unit and its store into step; true when the unit's content may have changed.
    virtual bool synchronize() = 0;
};

}  // namespace utils
