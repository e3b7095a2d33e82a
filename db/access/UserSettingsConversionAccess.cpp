#include "db/access/UserSettingsConversionAccess.h"

#include <optional>
#include <utility>

#include "common/errors/DomainError.h"
#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"
#include "db/access/IConsoleUsersData.h"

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
    for (auto& row : m_data.getUsersSettings())
        settings.push_back({utils::toUuidString(row.user.uuid()), std::move(row.section), std::move(row.value)});
    return true;
}

bool UserSettingsConversionAccess::setUserSettings(const std::string& userUuid, const std::string& section,
                                                   const std::string& value)
{
    const std::optional<UserUuid> user = userOf(userUuid);
    if (!user)
        return false;
    try
    {
        m_data.setUserSettings(*user, section, value);
    }
    catch (const utils::DomainError&)
    {
        // A section that cannot be stored fails this conversion, which is tried again at a later update.
        return false;
    }
    return true;
}

bool UserSettingsConversionAccess::getUsersPresets(std::vector<dbc::StoredUserPreset>& presets)
{
    for (auto& row : m_data.getUsersPresets())
        presets.push_back(
            {utils::toUuidString(row.user.uuid()), std::move(row.section), std::move(row.name), std::move(row.data)});
    return true;
}

bool UserSettingsConversionAccess::updatePreset(const std::string& userUuid, const std::string& section,
                                                const std::string& presetName, const std::string& value)
{
    const std::optional<UserUuid> user = userOf(userUuid);
    if (!user)
        return false;
    try
    {
        m_data.updatePreset(*user, section, Preset{presetName, value});
    }
    catch (const utils::DomainError&)
    {
        // As for the settings: the conversion is tried again at a later update.
        return false;
    }
    return true;
}

bool UserSettingsConversionAccess::getTalisoUserUuid(const std::string& userName, std::string& uuid)
{
    const std::optional<UserUuid> user = m_data.getTalisoUserUuid(userName);
    if (!user)
        return false;
    uuid = utils::toUuidString(user->uuid());
    return true;
}

}  // namespace da
