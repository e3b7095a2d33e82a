#pragma once

#include <string>
#include <vector>

#include "db/schema/IUserSettingsDataAccess.h"

namespace da
{

class IConsoleUsersData;

// The users' settings and presets as the database update converts them, read and written through the
// data access; users travel as UUID texts there.
class UserSettingsConversionAccess : public dbc::IUserSettingsDataAccess
{
public:
    explicit UserSettingsConversionAccess(IConsoleUsersData& data) : m_data(data) {}

    bool getUsersSettings(std::vector<dbc::StoredUserSetting>& settings) override;
    // False, with nothing written, when the user is no UUID text.
    bool setUserSettings(const std::string& userUuid, const std::string& section, const std::string& value) override;
    bool getUsersPresets(std::vector<dbc::StoredUserPreset>& presets) override;
    bool updatePreset(const std::string& userUuid, const std::string& section, const std::string& presetName,
                      const std::string& value) override;
    bool getTalisoUserUuid(const std::string& userName, std::string& uuid) override;

private:
    IConsoleUsersData& m_data;
};

}  // namespace da
