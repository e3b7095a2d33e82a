#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace platform
{

// The machine's small key/value store for what the program keeps outside its INI file (stored credentials,
// recorded folders): string values by key path and value name, kept in one file under the data folder.
// Key paths and value names match without regard to case. The file is readable by the service user only
// and is replaced whole on every write, so a failed write leaves the previous content.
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

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};

}  // namespace platform
