/*
 * Runs the conversions of stored data that follow a schema update: first the rules, then the
 * users' settings and presets. Values in the config table decide what is still to be done, and
 * they are changed only after the work, so a step that failed or was left out is tried again by a
 * later run. The users' access and the rule converter are optional pointers; without one, its step
 * is logged and stays pending. Failures leave run as InstallerError.
 */
#include "db/schema/UpdateDatabaseHandler.h"

#include <exception>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/schema/ConfigDataAccess.h"
#include "db/schema/InstallerError.h"
#include "db/schema/ListFilterConverter.h"

namespace dbc
{

namespace
{

// Both keys name stored rows. Under another name the finished conversions would no longer be found
// and would run again, and a pending request would be missed.
constexpr const char* kRulesConvertedKey = "rulesToTargetConverted";
constexpr const char* kSettingsRequestKey = "updateUserSettingsAndPresets_2_3";

}  // namespace

UpdateDatabaseHandler::UpdateDatabaseHandler(IReporting& sink, IConfigDataAccess& config,
                                             IUserSettingsDataAccess* users, IStoredRuleConverter* rules, bool cloud)
    : m_sink(sink), m_config(config), m_users(users), m_rules(rules), m_cloud(cloud)
{
}

void UpdateDatabaseHandler::run(DatabaseUpdateResult& result)
{
    try
    {
        // The cloud set is 1 + 2 + 4 = 7, the other one 1 + 4 = 5; only the cloud converts
        // incident rules to detection.
        convertRules(&result, m_cloud ? RuleConversion_RulesToTargets | RuleConversion_IncidentToDetection |
                                            RuleConversion_IsSetToIsNotEmpty
                                      : RuleConversion_RulesToTargets | RuleConversion_IsSetToIsNotEmpty);
        updateUserSettingsAndPresets();
    }
    catch (const InstallerError&)
    {
        // Passed on as it is, since the handler below would replace its message id with the
        // general 298.
        throw;
    }
    catch (const std::exception& e)
    {
        throw InstallerError::fromText(e.what());
    }
}

void UpdateDatabaseHandler::convertRules(DatabaseUpdateResult* result, std::uint32_t flags)
{
    // Bits already done are taken out of the request. With 5 stored and 7 requested, 7 & ~5 leaves
    // 2, so only the incident conversion runs. A missing or unusable stored value leaves the full
    // request.
    std::uint32_t remaining = flags;
    // Only a value that can be a set of the four conversion bits counts as finished conversions.
    if (const auto done = readStoredConfigInt(m_config, kRulesConvertedKey); done && *done >= 1 && *done <= 15)
        remaining &= ~static_cast<std::uint32_t>(*done);
    if (remaining == RuleConversion_None)
        return;
    if (!m_rules)
    {
        m_sink.debug("Conversion of stored rules ({}) is left for an update with the rule converters", remaining);
        return;
    }
    m_rules->convert(remaining, *result);
    // Reached only when convert did not throw. The full request is stored, not just the part that
    // ran: in the example above 7 replaces 5, where storing 2 would make the next run repeat the
    // other conversions.
    m_config.setConfigValue(kRulesConvertedKey, std::to_string(flags));
}

void UpdateDatabaseHandler::updateUserSettingsAndPresets()
{
    const auto requested = readStoredConfigInt(m_config, kSettingsRequestKey);
    if (!requested || *requested == 0)
        return;
    if (!m_users)
    {
        m_sink.debug("Conversion of users' settings and presets is left for a later update");
        return;
    }
    // The request is removed only when both passes succeed, and the presets are not touched after
    // a failed settings pass. Repeating the settings later does no harm, as converted filters are
    // not converted twice.
    if (convertSettings() && convertPresets())
        m_config.removeConfigValue(kSettingsRequestKey);
}

ListFilterConverter UpdateDatabaseHandler::makeFilterConverter()
{
    // The lambda keeps this and uses m_users unchecked, so the converter must not outlive the
    // handler and may be made only after the null test in updateUserSettingsAndPresets.
    return ListFilterConverter([this](const std::string& name) -> std::optional<std::string> {
        std::string uuid;
        if (!m_users->getTalisoUserUuid(name, uuid))
            return std::nullopt;
        return uuid;
    });
}

bool UpdateDatabaseHandler::convertSettings()
{
    std::vector<StoredUserSetting> settings;
    if (!m_users->getUsersSettings(settings))
        return false;
    const ListFilterConverter converter = makeFilterConverter();
    for (const auto& setting : settings)
    {
        // Only the parsing is guarded: a failed user look-up must stop the run, not skip the setting.
        utils::JsonValuePtr document;
        try
        {
            document = utils::JsonValue::parseTextShared(setting.value, true);
        }
        catch (const std::exception&)
        {
            m_sink.error("Unable to update setting '{}' for user {}", setting.section, setting.userUuid);
            // A setting that cannot be parsed is skipped and does not make the pass fail, so one
            // broken text cannot keep the request pending for good.
            continue;
        }
        const auto converted = converter.convert(setting.section, document);
        // Nothing is written when no filter changed. A failed write ends the pass, while the
        // settings written before it stay converted.
        if (converted && !m_users->setUserSettings(setting.userUuid, setting.section, *converted))
        {
            m_sink.error("Unable to set updated setting '{}' for user {}", setting.section, setting.userUuid);
            return false;
        }
    }
    return true;
}

bool UpdateDatabaseHandler::convertPresets()
{
    std::vector<StoredUserPreset> presets;
    if (!m_users->getUsersPresets(presets))
        return false;
    const ListFilterConverter converter = makeFilterConverter();
    for (const auto& preset : presets)
    {
        // Only the parsing is guarded: a failed user look-up must stop the run, not skip the preset.
        utils::JsonValuePtr document;
        try
        {
            document = utils::JsonValue::parseTextShared(preset.value, true);
        }
        catch (const std::exception&)
        {
            m_sink.error("Unable to update preset '{}/{}' for user {}", preset.section, preset.presetName,
                         preset.userUuid);
            continue;
        }
        const auto converted = converter.convert(preset.section, document);
        // The preset name is part of the key, as a user can have several presets in one section. A
        // false result keeps the request stored, so the next run goes through the settings and
        // presets again.
        if (converted && !m_users->updatePreset(preset.userUuid, preset.section, preset.presetName, *converted))
        {
            m_sink.error("Unable to set updated preset '{}/{}' for user {}", preset.section, preset.presetName,
                         preset.userUuid);
            return false;
        }
    }
    return true;
}

}  // namespace dbc
