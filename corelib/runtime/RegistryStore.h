#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Registry.h"

namespace corelib
{

// Value types as the registry numbers them.
inline constexpr std::uint32_t kRegString = 1;
inline constexpr std::uint32_t kRegExpandString = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegQword = 11;
// Access masks: with every bit of the write mask an open creates the key.
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
// The results the helpers leave as the thread's last error.
inline constexpr std::uint32_t kRegSuccess = 0;
inline constexpr std::uint32_t kRegNotFound = 2;
inline constexpr std::uint32_t kRegAccessDenied = 5;
inline constexpr std::uint32_t kRegInvalidData = 13;
inline constexpr std::uint32_t kRegNoMoreItems = 259;
inline constexpr std::uint32_t kRegInsufficientBuffer = 122;
inline constexpr std::uint32_t kRegWriteFault = 29;

// The file below the root that holds the keys: the machine registry's own format.
inline constexpr const char* kRegistryFileName = "registry.dat";

// An open key: its path below the store's root, components joined by backslashes.
struct RegistryKey
{
    std::string path;
};

// The runtime's registry on Linux: the machine registry (platform::Registry) in the root folder's
// registry.dat, so that the runtime's helpers and the server's own stored values are one store: replaced whole
// on every write (mode 0600) under an flock, so that a failed write keeps the previous values and processes
// sharing the store do not lose each other's writes. Texts are kept as UTF-8 (an unpaired surrogate becomes
// U+FFFD). Key and value names match without regard to case. Every helper answers true on success and leaves
// the registry's result code in the thread's last error; counts of characters are in UTF-16 units.
class RegistryStore
{
public:
    explicit RegistryStore(std::filesystem::path root);

    // A null parent means the root. The key is created, with its missing parents, when the access holds
    // every bit of kKeyWrite.
    bool openKey(const RegistryKey* parent, std::string_view subkey, RegistryKey& out, std::uint32_t access);
    bool openKeyEx(const RegistryKey* parent, std::string_view subkey, RegistryKey& out, std::uint32_t access,
                   bool openOnly);
    // Deletes a key that has no subkeys of its own, with its values; a key that has some is refused (5), a
    // missing one reported (2).
    bool deleteKey(const RegistryKey* parent, std::string_view subkey);
    // The index-th subkey's name (in the order of their names); kRegNoMoreItems past the last.
    bool enumSubKey(const RegistryKey& key, std::uint32_t index, char16_t* name, std::size_t capacity);
    bool valueExists(const RegistryKey& key, std::string_view name);
    // A value that does not exist counts as deleted.
    bool deleteValue(const RegistryKey& key, std::string_view name);

    // Strings only (types 1 and 2); lengthOut receives the stored size in characters with its terminator
    // before the room is checked.
    bool readString(const RegistryKey& key, std::string_view name, char16_t* buffer, std::size_t capacity,
                    std::uint32_t* lengthOut);
    // sizeInOut: the room in bytes, then the size read (or the size stored when the room is too small).
    bool readBinary(const RegistryKey& key, std::string_view name, void* buffer, std::uint32_t* sizeInOut);
    bool readDword(const RegistryKey& key, std::string_view name, std::uint32_t* out);
    bool readQword(const RegistryKey& key, std::string_view name, std::uint64_t* out);
    bool writeString(const RegistryKey& key, std::string_view name, std::u16string_view text);
    bool writeBinary(const RegistryKey& key, std::string_view name, const void* data, std::uint32_t size);
    bool writeDword(const RegistryKey& key, std::string_view name, std::uint32_t value);
    bool writeQword(const RegistryKey& key, std::string_view name, std::uint64_t value);

    // Reads a string stored scrambled by older versions. Nothing writes such values any more: secrets go to
    // the credential store, and the scrambler is obfuscation, not protection.
    bool readScrambledString(const RegistryKey& key, std::string_view name, char16_t* buffer, std::size_t capacity,
                             std::uint32_t* lengthOut);

private:
    bool readValue(const RegistryKey& key, std::string_view name, std::uint32_t& type, std::string& data);
    // A value of the expected type that is exactly size bytes, copied into out; kRegInvalidData for anything else.
    bool readFixed(const RegistryKey& key, std::string_view name, std::uint32_t expectedType, void* out,
                   std::size_t size);
    bool writeValue(const RegistryKey& key, std::string_view name, std::uint32_t type, std::string_view data);

    platform::Registry m_registry;
};

// Scrambles or unscrambles in place with the runtime's six key rows; the same seed undoes it.
void scrambleBuffer(void* buffer, std::uint32_t seed, std::size_t length) noexcept;

}  // namespace corelib
