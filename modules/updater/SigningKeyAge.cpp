#include "modules/updater/SigningKeyAge.h"

#include <string_view>

#include "corelib/runtime/RegistryStore.h"

namespace updater
{
namespace
{
constexpr std::string_view kSettingsKey =
    "Software\\Korvan\\Korvan Security\\CurrentVersion\\Plugins\\01000400\\Settings";
constexpr std::string_view kValueName = "LastUpdateCertTimestamp";
}  // namespace

SigningKeyAge::SigningKeyAge(corelib::RegistryStore* store) : m_store(store) {}

std::int64_t SigningKeyAge::minimum() const
{
    corelib::RegistryKey key;
    std::uint64_t value = 0;
    if (m_store == nullptr || !m_store->openKey(nullptr, kSettingsKey, key, corelib::kKeyRead) ||
        !m_store->readQword(key, kValueName, &value))
        return 0;
    return value > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
}

void SigningKeyAge::accept(std::int64_t since)
{
    corelib::RegistryKey key;
    if (m_store == nullptr || since <= minimum() ||
        !m_store->openKey(nullptr, kSettingsKey, key, corelib::kKeyRead | corelib::kKeyWrite))
        return;
    m_store->writeQword(key, kValueName, static_cast<std::uint64_t>(since));
}

}  // namespace updater
