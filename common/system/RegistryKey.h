#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{
class Registry;
}

namespace utils
{

// An open key of the machine's key/value store, for code that reads registry values by key and name.
// The holder opens the key itself and reads nothing when that fails. One thread at a time.
class RegistryKey
{
public:
    RegistryKey() = default;

    // Opens a key that holds at least one value; false, leaving the holder closed, otherwise.
    bool open(std::shared_ptr<const platform::Registry> root, std::string key);
    void close() noexcept;
    bool isOpen() const noexcept { return m_root != nullptr; }

    // The string value without any terminator; none when the key is not open or has no such value.
    // An empty value is present and empty.
    std::optional<std::u16string> getString(std::u16string_view valueName) const;

private:
    std::shared_ptr<const platform::Registry> m_root;
    std::string m_key;
};

}  // namespace utils
