#pragma once

#include <cstdint>

namespace corelib
{
class RegistryStore;
}

namespace updater
{
// The creation time of the newest update signing key accepted so far (value "LastUpdateCertTimestamp"): packages
// signed with an older key are refused, so that a retired key cannot bring back old builds. It only grows.
class SigningKeyAge
{
public:
    // Without a store nothing is remembered and every age is accepted.
    explicit SigningKeyAge(corelib::RegistryStore* store);

    std::int64_t minimum() const;
    // Remembers since when it is newer than what is stored.
    void accept(std::int64_t since);

private:
    corelib::RegistryStore* m_store;
};

}  // namespace updater
