#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/config/ConfigurationManager.h"

namespace platform
{
class Registry;
class CredentialsSeal;
}  // namespace platform

namespace utils
{

enum class CredentialKind : std::int32_t
{
    MySql = 0,
    MicrosoftSql = 1,
    TalisoServer = 2,
    WebCertificate = 3,
    AgentsCertificate = 4,
    Proxy = 5,
    GlobalProxy = 6,
    ReplicationProxy = 7,
    RemlinkFunction = 8,
    RemlinkConfig = 9,
    AgentCertificate = 10,
    ConnectApiCertificate = 11,
    UninstallerPassword = 12,
    // Kinds of this server's own, numbered apart from those above.
    DownloadArchivePassword = 20,
    AzureBlobCloudKey = 21,
    JsonEventsStorageKey = 22,
    DiagnosticArchivePassword = 23,
    SecondaryJwsKey = 24,
    KelvoIngressPrivateKey = 25,
    NimbraServiceUser = 26,
};

// Where a kind lives: stored value names (user may be null) and configuration keys.
struct CredentialNames
{
    const char* storedUser;
    const char* storedSecret;
    const char* section;
    const char* userKey;
    const char* secretKey;
};
// Null for a value outside the table.
const CredentialNames* credentialNames(CredentialKind kind) noexcept;

// Secrets the program keeps outside its INI file: user names in clear, secrets always sealed for this machine.
// Every failure is reported only as false; nothing is logged, least of all a secret.
class CredentialsStore
{
public:
    using Role = utils::ConfigurationManager::Role;

    virtual ~CredentialsStore() = default;
    virtual bool read(CredentialKind kind, std::string& user, std::string& secret, Role role) = 0;
    // A part that is not given stays as it is; an empty secret is stored empty, unsealed.
    virtual bool write(CredentialKind kind, const std::optional<std::string>& user,
                       const std::optional<std::string>& secret, Role role) = 0;
    virtual bool remove(CredentialKind kind, Role role) = 0;
};

// The store over the machine's key/value file and the machine seal.
class RegistryCredentialsStore : public CredentialsStore
{
public:
    RegistryCredentialsStore(std::shared_ptr<platform::Registry> registry,
                             std::shared_ptr<platform::CredentialsSeal> seal);
    // Both files in the given data folder.
    explicit RegistryCredentialsStore(const std::filesystem::path& dataDirectory);

    bool read(CredentialKind kind, std::string& user, std::string& secret, Role role) override;
    bool write(CredentialKind kind, const std::optional<std::string>& user, const std::optional<std::string>& secret,
               Role role) override;
    bool remove(CredentialKind kind, Role role) override;

    static std::string registryKey(Role role);

private:
    bool encodeSecret(const std::string& secret, std::string& text) const;
    bool decodeSecret(const std::string& text, std::string& secret) const;

    std::shared_ptr<platform::Registry> m_registry;
    std::shared_ptr<platform::CredentialsSeal> m_seal;
};

// The process-wide store, created again when its last holder has let it go.
std::shared_ptr<CredentialsStore> getCredentialsStore();

// The content of a secret file (trailing line ends dropped) when it is a regular file of the service user that
// nobody else can read; otherwise nothing, logged at Error with section and key (never with content).
std::optional<std::string> readPrivateSecretFile(const std::string& path, IReporting& reporting, const char* section,
                                                 const char* key);

// The credential as configured (policy unit, environment, INI file). The secret may instead come from a file
// named by the secret key followed by "File" (e.g. MySql.PasswordFile) that only the service user can read.
bool readCredentialsFromConfiguration(const utils::ConfigurationManager* configuration, CredentialKind kind,
                                      std::string& user, std::string& secret);

}  // namespace utils
