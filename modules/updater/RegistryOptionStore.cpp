#include "modules/updater/RegistryOptionStore.h"

#include <array>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "corelib/runtime/ErrorNumbers.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
// The key path is built in 256 characters; a longer one would name another key.
constexpr std::size_t kMaxKeyPath = 255;

constexpr std::array<std::string_view, 10> kRootNames = {
    "HKEY_CLASSES_ROOT",
    "HKEY_CURRENT_USER",
    "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA",
    "HKEY_PERFORMANCE_TEXT",
    "HKEY_PERFORMANCE_NLSTEXT",
    "HKEY_CURRENT_CONFIG",
    "HKEY_DYN_DATA",
    "HKEY_CURRENT_USER_LOCAL_SETTINGS",
};

// The root whose name the path begins with; the longest name wins, so that HKEY_CURRENT_USER_LOCAL_SETTINGS is
// not taken for HKEY_CURRENT_USER.
std::string_view registryRootOf(std::string_view path)
{
    std::string_view best;
    for (const std::string_view name : kRootNames)
        if (name.size() > best.size() && boost::algorithm::istarts_with(path, name))
            best = name;
    return best;
}

// A key that held nothing but the subkey just deleted is gone with it.
bool deletedOrGone(corelib::RegistryStore& registry, const corelib::RegistryKey* parent, std::string_view subkey)
{
    return registry.deleteKey(parent, subkey) || corelib::lastError() == corelib::kRegNotFound;
}
}  // namespace

std::string RegistryOptionStore::keyPathOf(std::string_view path, std::string_view section, Kind kind)
{
    std::string built(path);
    built += '\\';
    std::string_view root = kLocalMachine;
    if (kind == Kind::Settings)
    {
        built += section;
        built += "Settings";
    }
    else
    {
        root = registryRootOf(path);
        if (root.empty())
            return {};
        const std::size_t separator = built.find('\\');
        built.erase(0, separator + 1);
    }
    if (built.size() > kMaxKeyPath)
        return {};
    return std::string(root) + "\\" + built;
}

std::unique_ptr<RegistryOptionStore> RegistryOptionStore::open(corelib::RegistryStore& registry, std::string_view path,
                                                               std::string_view section, Kind kind)
{
    const std::string keyPath = keyPathOf(path, section, kind);
    if (keyPath.empty())
        return nullptr;
    std::unique_ptr<RegistryOptionStore> store(new RegistryOptionStore(registry));
    if (!registry.openKey(nullptr, keyPath, store->m_key, corelib::kKeyRead | corelib::kKeyWrite))
        return nullptr;
    return store;
}

bool RegistryOptionStore::readString(std::string_view name, std::string& text) const
{
    std::uint32_t length = 0;
    std::vector<char16_t> buffer(260);
    if (!m_registry.readString(m_key, name, buffer.data(), buffer.size(), &length))
    {
        if (length < buffer.size())
            return false;
        buffer.resize(std::size_t{length} + 1);
        if (!m_registry.readString(m_key, name, buffer.data(), buffer.size(), &length))
            return false;
    }
    text = korvan_modules_framework::utf16ToUtf8(buffer.data());
    return true;
}

bool RegistryOptionStore::readDword(std::string_view name, std::uint32_t& value) const
{
    return m_registry.readDword(m_key, name, &value);
}

bool RegistryOptionStore::writeDword(std::string_view name, std::uint32_t value)
{
    return m_registry.writeDword(m_key, name, value);
}

bool RegistryOptionStore::writeString(std::string_view name, std::string_view text)
{
    return m_registry.writeString(m_key, name, korvan_modules_framework::utf8ToUtf16(text));
}

bool RegistryOptionStore::deleteValue(std::string_view name)
{
    return m_registry.deleteValue(m_key, name);
}

bool RegistryOptionStore::readBinary(std::string_view name, std::string& data) const
{
    std::uint32_t size = 0;
    m_registry.readBinary(m_key, name, nullptr, &size);
    data.assign(size, '\0');
    if (!m_registry.readBinary(m_key, name, data.data(), &size))
        return false;
    data.resize(size);
    return true;
}

bool RegistryOptionStore::readQword(std::string_view name, std::uint64_t& value) const
{
    return m_registry.readQword(m_key, name, &value);
}

bool RegistryOptionStore::writeBinary(std::string_view name, std::string_view data)
{
    return m_registry.writeBinary(m_key, name, data.data(), static_cast<std::uint32_t>(data.size()));
}

bool RegistryOptionStore::writeQword(std::string_view name, std::uint64_t value)
{
    return m_registry.writeQword(m_key, name, value);
}

bool RegistryOptionStore::deleteBelow(const corelib::RegistryKey& key)
{
    bool allDeleted = true;
    for (;;)
    {
        char16_t name[256] = {};
        if (!m_registry.enumSubKey(key, 0, name, 256))
            break;
        corelib::RegistryKey child;
        const std::string childName = korvan_modules_framework::utf16ToUtf8(name);
        if (!m_registry.openKey(&key, childName, child, corelib::kKeyRead) || !deleteBelow(child) ||
            !deletedOrGone(m_registry, &key, childName))
        {
            allDeleted = false;
            break;
        }
    }
    return allDeleted;
}

bool RegistryOptionStore::deleteTree()
{
    // The key's own values go with it; the key itself stays open, so it is made again, empty.
    if (!deleteBelow(m_key) || !deletedOrGone(m_registry, nullptr, m_key.path))
        return false;
    corelib::RegistryKey again;
    return m_registry.openKey(nullptr, m_key.path, again, corelib::kKeyRead | corelib::kKeyWrite);
}

}  // namespace updater
