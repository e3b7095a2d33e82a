#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corelib
{
class RegistryStore;
}

namespace updater
{
// One entry of a table that describes a settings record and where its values live in the registry; a table ends
// with an entry of type kEnd. Key paths and value names may hold macros ("${Name}"), expanded from a list of
// "name=value" items separated by '|'.
struct SettingsDescriptor
{
    enum Type : std::int32_t
    {
        kEnd = -1,
        // Opens the key of primaryKey (saves, primary loads) or alternativeKey (alternative loads).
        kKey = 0,
        // The nested table's record lies at offset.
        kNested = 1,
        kDword = 2,
        kBinary = 3,
        // UTF-16 text in size bytes of the record.
        kString = 4,
        // A string kept scrambled as binary by older versions: read only, since secrets go to the credential store.
        kScrambledString = 5,
        // A char16_t* the load allocates (settingsRelease frees it).
        kAllocatedString = 6,
    };
    static constexpr std::uint32_t kAlwaysWrite = 0x1;

    std::int32_t type = kEnd;
    const char16_t* alternativeKey = nullptr;
    const SettingsDescriptor* nested = nullptr;
    std::uint32_t offset = 0;
    std::uint64_t size = 0;
    const char16_t* primaryKey = nullptr;
    std::uint32_t defaultNumber = 0;
    // Types 3 to 6: the default bytes or text; null gives zeros or an empty text.
    const void* defaultData = nullptr;
    const char16_t* name = nullptr;
    std::uint32_t flags = 0;
};

namespace settings_mode
{
constexpr std::uint32_t kAlternative = 0x1;
constexpr std::uint32_t kPrimary = 0x2;
}  // namespace settings_mode

// The bytes of the record a table describes: the largest offset plus size, nested tables with their own size.
std::size_t settingsRecordSize(const SettingsDescriptor* table);
// Writes every entry's default into the record.
void settingsSetDefaults(const SettingsDescriptor* table, void* record);
// Frees the texts the loads allocated (type 6) and leaves null in their place.
void settingsRelease(const SettingsDescriptor* table, void* record);
// Reads the values into the record from the alternative paths, then the primary ones, as the modes ask; a value
// that cannot be read leaves the record as it was. The result of the last load: false when a key could not be
// opened or a nested load failed. Paths beginning "HKCU\" or "HKLM\" name their root; others lie below the current
// key, which starts as defaultRoot.
bool settingsLoad(corelib::RegistryStore& registry, const SettingsDescriptor* table, void* record,
                  const char16_t* macros, std::uint32_t modes, std::string_view defaultRoot = "HKEY_LOCAL_MACHINE");
// Writes what needs writing of the new record to the primary paths (keys created when missing): entries flagged to
// be always written, values that differ from the old record, and values the key already holds.
bool settingsSave(corelib::RegistryStore& registry, const SettingsDescriptor* table, const void* oldRecord,
                  const void* newRecord, const char16_t* macros, std::string_view defaultRoot = "HKEY_LOCAL_MACHINE");
// Saves a record against the defaults loaded from the alternative paths.
bool settingsStore(corelib::RegistryStore& registry, const SettingsDescriptor* table, const void* record,
                   const char16_t* macros, std::string_view defaultRoot = "HKEY_LOCAL_MACHINE");

}  // namespace updater
