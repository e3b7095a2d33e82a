#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dbc
{

// A user's stored setting of one grid (section) as JSON text.
struct StoredUserSetting
{
    std::string userUuid;
    std::string section;
    std::string value;
};

// A user's named preset of one grid as JSON text.
struct StoredUserPreset
{
    std::string userUuid;
    std::string section;
    std::string presetName;
    std::string value;
};

// The users' stored settings and presets that the database update rewrites, and the console users'
// UUIDs by name. Every operation returns true on success.
class IUserSettingsDataAccess
{
public:
    virtual ~IUserSettingsDataAccess() = default;
    virtual bool getUsersSettings(std::vector<StoredUserSetting>& settings) = 0;
    virtual bool setUserSettings(const std::string& userUuid, const std::string& section, const std::string& value) = 0;
    virtual bool getUsersPresets(std::vector<StoredUserPreset>& presets) = 0;
    virtual bool updatePreset(const std::string& userUuid, const std::string& section, const std::string& presetName,
                              const std::string& value) = 0;
    // The UUID text of the console user with that name; false when there is none.
    virtual bool getTalisoUserUuid(const std::string& userName, std::string& uuid) = 0;
};

}  // namespace dbc
