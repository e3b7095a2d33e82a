#include "db/access/UserSettingsConversionAccess.h"

#include <optional>
#include <utility>

#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"
#include "db/access/IDataAccess.h"

namespace da
{

namespace
{

using UserUuid = utils::uuidtags::TypedUuid<utils::uuidtags::UserTag>;

std::optional<UserUuid> userOf(const std::string& text)
{
    const std::optional<boost::uuids::uuid> uuid = utils::tryParseUuid(text, true);
    if (!uuid)
        return std::nullopt;
    return UserUuid(*uuid);
}

}  // namespace

bool UserSettingsConversionAccess::getUsersSettings(std::vector<dbc::StoredUserSetting>& settings)
{
    std::vector<UserSetting> rows;
    if (!m_data.getUsersSettings(&rows))
        return false;
    for (auto& row : rows)
        settings.push_back({utils::toUuidString(row.user.uuid()), std::move(row.section), std::move(row.value)});
    return true;
}

bool UserSettingsConversionAccess::setUserSettings(const std::string& userUuid, const std::string& section,
                                                   const std::string& value)
{
    const std::optional<UserUuid> user = userOf(userUuid);
    return user && m_data.setUserSettings(*user, section, value);
}

bool UserSettingsConversionAccess::getUsersPresets(std::vector<dbc::StoredUserPreset>& presets)
{
    std::vector<UserPreset> rows;
    if (!m_data.getUsersPresets(&rows))
        return false;
    for (auto& row : rows)
        presets.push_back(
            {utils::toUuidString(row.user.uuid()), std::move(row.section), std::move(row.name), std::move(row.data)});
    return true;
}

bool UserSettingsConversionAccess::updatePreset(const std::string& userUuid, const std::string& section,
                                                const std::string& presetName, const std::string& value)
{
    const std::optional<UserUuid> user = userOf(userUuid);
    return user && m_data.updatePreset(*user, section, Preset{presetName, value});
}

bool UserSettingsConversionAccess::getTalisoUserUuid(const std::string& userName, std::string& uuid)
{
    UserUuid user;
    if (!m_data.getTalisoUserUuid(userName, &user))
        return false;
    uuid = utils::toUuidString(user.uuid());
    return true;
}

}  // namespace da
