#pragma once

#include <cstdint>

#include "modules/updater/RegistrySettings.h"

namespace updater
{
// What the backup store keeps of module snapshots in the machine registry, in the key of the updater's plug-in.
struct BackupSettings
{
    std::uint32_t snapshotCount = 1;
    std::uint32_t backupEnabled = 1;
    std::uint32_t lastBackupTime = 0;
    // Seconds since 1970 before which no update runs (after a rollback); 0: none.
    std::uint32_t reenableUpdateTime = 0;
};

// The table of BackupSettings and the macro list its key path is expanded with.
const SettingsDescriptor* backupSettingsTable() noexcept;
const char16_t* backupSettingsMacros() noexcept;

// The defaults, then what the registry holds.
BackupSettings loadBackupSettings(corelib::RegistryStore& registry);
// Writes the values that differ from the defaults or are already stored; the key is made by the first store.
bool storeBackupSettings(corelib::RegistryStore& registry, const BackupSettings& settings);

}  // namespace updater
