/*
 * Describes how BackupSettings maps to values under one registry key, and loads and stores the
 * struct through that table. Both directions use the same rows and macro list, so they reach the
 * same key.
 */
#include "modules/updater/BackupSettings.h"

#include <cstddef>

namespace updater
{
namespace
{
// The plug-in's number 0x1000400, as the key path names it.
constexpr const char16_t* kBackupMacros = u"${PluginID}=01000400";

// With the macro list, the key path ends in "Plugins\01000400\settings". Each value row ties a
// 4-byte field to a value by its offset, so a field that changes its type needs its row changed
// too. The 1, 1, 0 and 0 in the rows repeat the field initialisers of BackupSettings and have to
// stay equal to them. The empty last row ends the table, which is handed out as a pointer without
// a count.
constexpr SettingsDescriptor kBackupTable[] = {
    {SettingsDescriptor::kKey, nullptr, nullptr, 0, 0,
     u"HKLM\\Software\\Korvan\\Korvan Security\\CurrentVersion\\Plugins\\${PluginID}\\settings", 0, nullptr,
     u"SECTION\\SETTINGS\\PLUGINS\\PLUGIN;ID=#${PluginID}\\SETTINGS", 0},
    {SettingsDescriptor::kDword, nullptr, nullptr, offsetof(BackupSettings, snapshotCount), 4, nullptr, 1, nullptr,
     u"SnapshotCount", 0},
    {SettingsDescriptor::kDword, nullptr, nullptr, offsetof(BackupSettings, backupEnabled), 4, nullptr, 1, nullptr,
     u"BackupEnabled", 0},
    {SettingsDescriptor::kDword, nullptr, nullptr, offsetof(BackupSettings, lastBackupTime), 4, nullptr, 0, nullptr,
     u"LastBackupTime", 0},
    {SettingsDescriptor::kDword, nullptr, nullptr, offsetof(BackupSettings, reenableUpdateTime), 4, nullptr, 0, nullptr,
     u"ReenableUpdateTime", 0},
    {},
};
}  // namespace

const SettingsDescriptor* backupSettingsTable() noexcept
{
    return kBackupTable;
}

const char16_t* backupSettingsMacros() noexcept
{
    return kBackupMacros;
}

BackupSettings loadBackupSettings(corelib::RegistryStore& registry)
{
    BackupSettings settings;
    settingsSetDefaults(kBackupTable, &settings);
    settingsLoad(registry, kBackupTable, &settings, kBackupMacros, settings_mode::kPrimary);
    return settings;
}

// Takes the whole struct, so to change one value, load first, as createSnapshot does; otherwise
// the other fields go in with their initial values.
bool storeBackupSettings(corelib::RegistryStore& registry, const BackupSettings& settings)
{
    return settingsStore(registry, kBackupTable, &settings, kBackupMacros);
}

}  // namespace updater
