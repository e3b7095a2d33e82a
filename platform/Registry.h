#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform
{

// The machine's small key/value store for what the program keeps outside its INI file (stored credentials,
// recorded folders): string values by key path and value name, kept in one file under the data folder.
// Key paths and value names match without regard to case. The file is readable by the service user only
// and is replaced whole on every write (under an flock, so that processes sharing it keep each other's
// writes), so a failed write leaves the previous content. It is also the store beneath the runtime's typed
// registry helpers: values of other types, and keys without values, live in the same file.
class Registry
{
public:
    explicit Registry(std::filesystem::path file);

    // The value, when the key holds one.
    std::optional<std::string> readString(const std::string& key, const std::string& name) const;
    bool writeString(const std::string& key, const std::string& name, const std::string& value);
    // A value that does not exist counts as deleted.
    bool deleteValue(const std::string& key, const std::string& name);
    // True when some value exists under the key.
    bool keyExists(const std::string& key) const;

    const std::filesystem::path& file() const noexcept { return m_file; }

    // The typed side. Key paths are components joined by backslashes. Strings (types 1 and 2) are kept as
    // UTF-8 text that readString reads too; values of any other type as their bytes.
    enum class Result
    {
        Ok,
        NotFound,     // no such key or value
        Damaged,      // the file is not one this store wrote
        WriteFailed,  // the file could not be replaced
        HasSubkeys,   // a key with subkeys is not deleted
    };
    static constexpr std::uint32_t kTypeString = 1;

    // A key exists while it holds a value, has a subkey or was created.
    Result createKey(const std::string& key);
    Result keyPresent(const std::string& key) const;
    // Deletes a key without subkeys, with its values.
    Result deleteKey(const std::string& key);
    // The names of the key's direct subkeys, folded to lower case and sorted.
    Result subKeys(const std::string& key, std::vector<std::string>& names) const;
    Result readValue(const std::string& key, const std::string& name, std::uint32_t& type, std::string& data) const;
    // The key must exist.
    Result writeValue(const std::string& key, const std::string& name, std::uint32_t type, const std::string& data);
    // A value that does not exist counts as removed.
    Result removeValue(const std::string& key, const std::string& name);

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};

}  // namespace platform
