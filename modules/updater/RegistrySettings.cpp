#include "modules/updater/RegistrySettings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/runtime/RegistryStore.h"
#include "corelib/runtime/StringHelpers.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::size_t kMaxExpanded = 260;

char* fieldOf(void* record, const SettingsDescriptor& entry)
{
    return static_cast<char*>(record) + entry.offset;
}

const char* fieldOf(const void* record, const SettingsDescriptor& entry)
{
    return static_cast<const char*>(record) + entry.offset;
}

// The text with its macros expanded, at most 259 characters; empty for a null text.
std::string expandedText(const char16_t* text, const char16_t* macros)
{
    if (text == nullptr)
        return {};
    char16_t buffer[kMaxExpanded] = {};
    corelib::wcsCopy(buffer, kMaxExpanded, text);
    if (macros != nullptr && macros[0] != 0)
        corelib::expandAssignments(buffer, kMaxExpanded, macros);
    return korvan_modules_framework::utf16ToUtf8(buffer);
}

// The key a type-0 path leads to from the current key: "HKCU\" and "HKLM\" name their root.
std::string keyPathFor(const std::string& path, const std::string& current)
{
    if (path.size() >= 5 && (path.compare(0, 5, "HKCU\\") == 0 || path.compare(0, 5, "hkcu\\") == 0))
        return "HKEY_CURRENT_USER\\" + path.substr(5);
    if (path.size() >= 5 && (path.compare(0, 5, "HKLM\\") == 0 || path.compare(0, 5, "hklm\\") == 0))
        return "HKEY_LOCAL_MACHINE\\" + path.substr(5);
    return current + "\\" + path;
}

std::size_t storedUnits(const void* data, std::size_t capacity)
{
    const auto* text = static_cast<const char16_t*>(data);
    std::size_t units = 0;
    while (units < capacity && text[units] != 0)
        ++units;
    return units;
}

bool loadTable(corelib::RegistryStore& registry, const SettingsDescriptor* table, void* record, const char16_t* macros,
               bool alternative, const std::string& startKey)
{
    std::string current = startKey;
    corelib::RegistryKey key{current};
    bool result = true;
    for (const SettingsDescriptor* entry = table; entry->type != SettingsDescriptor::kEnd; ++entry)
    {
        if (entry->type == SettingsDescriptor::kKey)
        {
            const std::string path = expandedText(alternative ? entry->alternativeKey : entry->primaryKey, macros);
            if (path.empty())
                continue;
            const std::string wanted = keyPathFor(path, current);
            if (!registry.openKey(nullptr, wanted, key, corelib::kKeyRead))
                return false;
            current = key.path;
            continue;
        }
        if (entry->type == SettingsDescriptor::kNested)
        {
            if (entry->nested != nullptr &&
                !loadTable(registry, entry->nested, fieldOf(record, *entry), macros, alternative, current))
                result = false;
            continue;
        }
        const std::string name = expandedText(entry->name, macros);
        if (name.empty())
            continue;
        char* target = fieldOf(record, *entry);
        switch (entry->type)
        {
        case SettingsDescriptor::kDword: {
            std::uint32_t value = 0;
            if (registry.readDword(key, name, &value))
                std::memcpy(target, &value, sizeof value);
            break;
        }
        case SettingsDescriptor::kBinary: {
            std::vector<char> bytes(entry->size);
            auto size = static_cast<std::uint32_t>(entry->size);
            if (registry.readBinary(key, name, bytes.data(), &size))
                std::memcpy(target, bytes.data(), size);
            break;
        }
        case SettingsDescriptor::kString:
        case SettingsDescriptor::kScrambledString: {
            const std::size_t capacity = entry->size / 2;
            std::vector<char16_t> text(capacity + 1);
            std::uint32_t length = 0;
            const bool read = entry->type == SettingsDescriptor::kString
                                  ? registry.readString(key, name, text.data(), capacity, &length)
                                  : registry.readScrambledString(key, name, text.data(), capacity, &length);
            if (read && capacity > 0)
                corelib::wcsCopy(reinterpret_cast<char16_t*>(target), capacity, text.data());
            break;
        }
        case SettingsDescriptor::kAllocatedString: {
            std::uint32_t length = 0;
            registry.readString(key, name, nullptr, 0, &length);
            if (length < 2)
                break;
            auto* text = new char16_t[std::size_t{length} + 1]();
            if (!registry.readString(key, name, text, std::size_t{length} + 1, &length))
            {
                delete[] text;
                break;
            }
            char16_t* previous = nullptr;
            std::memcpy(&previous, target, sizeof previous);
            delete[] previous;
            std::memcpy(target, &text, sizeof text);
            break;
        }
        default:
            break;
        }
    }
    return result;
}

bool settingDiffers(const SettingsDescriptor& entry, const void* oldRecord, const void* newRecord)
{
    const char* before = fieldOf(oldRecord, entry);
    const char* after = fieldOf(newRecord, entry);
    switch (entry.type)
    {
    case SettingsDescriptor::kDword:
        return std::memcmp(before, after, 4) != 0;
    case SettingsDescriptor::kBinary:
        return std::memcmp(before, after, entry.size) != 0;
    case SettingsDescriptor::kString:
    case SettingsDescriptor::kScrambledString: {
        const std::size_t capacity = entry.size / 2;
        const std::size_t a = storedUnits(before, capacity);
        const std::size_t b = storedUnits(after, capacity);
        return a != b || std::memcmp(before, after, a * 2) != 0;
    }
    case SettingsDescriptor::kAllocatedString: {
        const char16_t* a = nullptr;
        const char16_t* b = nullptr;
        std::memcpy(&a, before, sizeof a);
        std::memcpy(&b, after, sizeof b);
        if (a == nullptr || b == nullptr)
            return a != b;
        return std::u16string_view(a) != std::u16string_view(b);
    }
    default:
        return false;
    }
}

bool writeSetting(corelib::RegistryStore& registry, const corelib::RegistryKey& key, const std::string& name,
                  const SettingsDescriptor& entry, const void* record)
{
    const char* value = fieldOf(record, entry);
    switch (entry.type)
    {
    case SettingsDescriptor::kDword: {
        std::uint32_t number = 0;
        std::memcpy(&number, value, sizeof number);
        return registry.writeDword(key, name, number);
    }
    case SettingsDescriptor::kBinary:
        return registry.writeBinary(key, name, value, static_cast<std::uint32_t>(entry.size));
    case SettingsDescriptor::kString:
        return registry.writeString(
            key, name,
            std::u16string_view(reinterpret_cast<const char16_t*>(value), storedUnits(value, entry.size / 2)));
    case SettingsDescriptor::kAllocatedString: {
        const char16_t* text = nullptr;
        std::memcpy(&text, value, sizeof text);
        return text == nullptr || registry.writeString(key, name, text);
    }
    default:
        // Scrambled strings are not written any more.
        return false;
    }
}

bool saveTable(corelib::RegistryStore& registry, const SettingsDescriptor* table, const void* oldRecord,
               const void* newRecord, const char16_t* macros, const std::string& startKey)
{
    std::string current = startKey;
    corelib::RegistryKey key{current};
    bool result = true;
    for (const SettingsDescriptor* entry = table; entry->type != SettingsDescriptor::kEnd; ++entry)
    {
        if (entry->type == SettingsDescriptor::kKey)
        {
            const std::string path = expandedText(entry->primaryKey, macros);
            if (path.empty())
                continue;
            if (!registry.openKey(nullptr, keyPathFor(path, current), key, corelib::kKeyRead | corelib::kKeyWrite))
                return false;
            current = key.path;
            continue;
        }
        if (entry->type == SettingsDescriptor::kNested)
        {
            if (entry->nested != nullptr && !saveTable(registry, entry->nested, fieldOf(oldRecord, *entry),
                                                       fieldOf(newRecord, *entry), macros, current))
                result = false;
            continue;
        }
        const std::string name = expandedText(entry->name, macros);
        if (name.empty())
            continue;
        const bool needed = (entry->flags & SettingsDescriptor::kAlwaysWrite) != 0 ||
                            settingDiffers(*entry, oldRecord, newRecord) || registry.valueExists(key, name);
        if (needed && !writeSetting(registry, key, name, *entry, newRecord))
            result = false;
    }
    return result;
}
}  // namespace

std::size_t settingsRecordSize(const SettingsDescriptor* table)
{
    std::size_t size = 0;
    for (const SettingsDescriptor* entry = table; entry->type != SettingsDescriptor::kEnd; ++entry)
    {
        if (entry->type == SettingsDescriptor::kNested)
            size = std::max(size, entry->offset + (entry->nested == nullptr ? 0 : settingsRecordSize(entry->nested)));
        else if (entry->type != SettingsDescriptor::kKey)
            size = std::max<std::size_t>(size, entry->offset + entry->size);
    }
    return size;
}

void settingsSetDefaults(const SettingsDescriptor* table, void* record)
{
    for (const SettingsDescriptor* entry = table; entry->type != SettingsDescriptor::kEnd; ++entry)
    {
        char* target = fieldOf(record, *entry);
        switch (entry->type)
        {
        case SettingsDescriptor::kNested:
            if (entry->nested != nullptr)
                settingsSetDefaults(entry->nested, target);
            break;
        case SettingsDescriptor::kDword:
            std::memcpy(target, &entry->defaultNumber, sizeof entry->defaultNumber);
            break;
        case SettingsDescriptor::kBinary:
            if (entry->defaultData != nullptr)
                std::memcpy(target, entry->defaultData, entry->size);
            else
                std::memset(target, 0, entry->size);
            break;
        case SettingsDescriptor::kString:
        case SettingsDescriptor::kScrambledString:
            if (entry->size >= 2)
                corelib::wcsCopy(reinterpret_cast<char16_t*>(target), entry->size / 2,
                                 static_cast<const char16_t*>(entry->defaultData));
            break;
        case SettingsDescriptor::kAllocatedString: {
            const auto* text = static_cast<const char16_t*>(entry->defaultData);
            char16_t* copy = nullptr;
            if (text != nullptr && text[0] != 0)
            {
                const std::size_t length = std::char_traits<char16_t>::length(text);
                copy = new char16_t[length + 1];
                std::copy(text, text + length + 1, copy);
            }
            std::memcpy(target, &copy, sizeof copy);
            break;
        }
        default:
            break;
        }
    }
}

void settingsRelease(const SettingsDescriptor* table, void* record)
{
    for (const SettingsDescriptor* entry = table; entry->type != SettingsDescriptor::kEnd; ++entry)
    {
        if (entry->type == SettingsDescriptor::kNested && entry->nested != nullptr)
            settingsRelease(entry->nested, fieldOf(record, *entry));
        else if (entry->type == SettingsDescriptor::kAllocatedString)
        {
            char16_t* text = nullptr;
            std::memcpy(&text, fieldOf(record, *entry), sizeof text);
            delete[] text;
            text = nullptr;
            std::memcpy(fieldOf(record, *entry), &text, sizeof text);
        }
    }
}

bool settingsLoad(corelib::RegistryStore& registry, const SettingsDescriptor* table, void* record,
                  const char16_t* macros, std::uint32_t modes, std::string_view defaultRoot)
{
    bool result = true;
    if ((modes & settings_mode::kAlternative) != 0)
        result = loadTable(registry, table, record, macros, true, std::string(defaultRoot));
    if ((modes & settings_mode::kPrimary) != 0)
        result = loadTable(registry, table, record, macros, false, std::string(defaultRoot));
    return result;
}

bool settingsSave(corelib::RegistryStore& registry, const SettingsDescriptor* table, const void* oldRecord,
                  const void* newRecord, const char16_t* macros, std::string_view defaultRoot)
{
    return saveTable(registry, table, oldRecord, newRecord, macros, std::string(defaultRoot));
}

bool settingsStore(corelib::RegistryStore& registry, const SettingsDescriptor* table, const void* record,
                   const char16_t* macros, std::string_view defaultRoot)
{
    std::vector<char> defaults(settingsRecordSize(table));
    settingsSetDefaults(table, defaults.data());
    settingsLoad(registry, table, defaults.data(), macros, settings_mode::kAlternative, defaultRoot);
    const bool saved = settingsSave(registry, table, defaults.data(), record, macros, defaultRoot);
    settingsRelease(table, defaults.data());
    return saved;
}

}  // namespace updater
