#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corelib/runtime/RegistryStore.h"
#include "modules/updater/OptionStore.h"

namespace updater
{
// The option store in a key of the machine registry. A "Settings" store's key is the path, '\', the extra text and
// "Settings" below HKEY_LOCAL_MACHINE; a root key's path begins with its root's name (the longest name that
// matches), whose remainder is the key below that root. The key is opened for reading and writing, created with its
// missing parents.
class RegistryOptionStore : public OptionStore
{
public:
    // The registry key an address opens: the root's name, then the key's components joined by backslashes; empty
    // when the path names no root or is longer than a key path may be.
    static std::string keyPathOf(std::string_view path, std::string_view section, Kind kind);
    static std::unique_ptr<RegistryOptionStore> open(corelib::RegistryStore& registry, std::string_view path,
                                                     std::string_view section, Kind kind);

    bool readString(std::string_view name, std::string& text) const override;
    bool readDword(std::string_view name, std::uint32_t& value) const override;
    bool writeDword(std::string_view name, std::uint32_t value) override;
    bool writeString(std::string_view name, std::string_view text) override;
    bool deleteValue(std::string_view name) override;
    bool readBinary(std::string_view name, std::string& data) const override;
    bool readQword(std::string_view name, std::uint64_t& value) const override;
    bool writeBinary(std::string_view name, std::string_view data) override;
    bool writeQword(std::string_view name, std::uint64_t value) override;
    bool deleteTree() override;

    const corelib::RegistryKey& key() const noexcept { return m_key; }

private:
    explicit RegistryOptionStore(corelib::RegistryStore& registry) : m_registry(registry) {}
    bool deleteBelow(const corelib::RegistryKey& key);

    corelib::RegistryStore& m_registry;
    corelib::RegistryKey m_key;
};

}  // namespace updater
