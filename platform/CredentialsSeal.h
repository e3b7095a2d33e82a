#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform
{

// Seals secrets for this machine: AES-256-GCM under a machine key kept in a file that only the service user
// can read (created once with O_EXCL and mode 0600). A blob is version byte, 12-byte nonce, cipher text and
// 16-byte tag; a blob changed by hand or sealed elsewhere does not open.
class CredentialsSeal
{
public:
    explicit CredentialsSeal(std::filesystem::path keyFile);

    std::optional<std::string> seal(std::string_view clear) const;
    std::optional<std::string> unseal(std::string_view blob) const;

    const std::filesystem::path& keyFile() const noexcept { return m_keyFile; }

private:
    // The machine key, created on first use; empty when the file cannot be made or is open to others.
    std::optional<std::string> machineKey() const;

    std::filesystem::path m_keyFile;
};

}  // namespace platform
