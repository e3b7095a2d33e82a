#include "common/config/CredentialsStore.h"

#include <array>
#include <atomic>
#include <fstream>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/MachineRegistry.h"
#include "common/reporting/IReporting.h"
#include "common/utils/Base64.h"
#include "common/utils/TextConversion.h"
#include "platform/CredentialsSeal.h"
#include "platform/Registry.h"

namespace utils
{

namespace
{

struct KindNames
{
    CredentialKind kind;
    CredentialNames names;
};

constexpr std::array<KindNames, 20> Names = {{
    {CredentialKind::MySql, {"MySqlUsername", "MySqlPassword", "MySql", "User", "Password"}},
    {CredentialKind::MicrosoftSql,
     {"MicrosoftSqlUsername", "MicrosoftSqlPassword", "MicrosoftSql", "User", "Password"}},
    {CredentialKind::TalisoServer, {"TalisoUsername", "TalisoPassword", "TalisoServer", "User", "Password"}},
    {CredentialKind::WebCertificate,
     {nullptr, "ServerCertificatePasswordForWeb", "Server", nullptr, "CertificatePasswordForWeb"}},
    {CredentialKind::AgentsCertificate,
     {nullptr, "ServerCertificatePasswordForAgents", "Server", nullptr, "CertificatePasswordForAgents"}},
    {CredentialKind::Proxy, {"ProxyUsername", "ProxyPassword", "Proxy", "User", "Password"}},
    {CredentialKind::GlobalProxy,
     {"GlobalProxyUsername", "GlobalProxyPassword", "Proxy", "GlobalUser", "GlobalPassword"}},
    {CredentialKind::ReplicationProxy,
     {"ReplicationProxyUsername", "ReplicationProxyPassword", "Proxy", "ReplicationUser", "ReplicationPassword"}},
    {CredentialKind::RemlinkFunction,
     {"RemlinkFunctionUri", "RemlinkFunctionKey", "Remlink", "FunctionUri", "FunctionKey"}},
    {CredentialKind::RemlinkConfig, {nullptr, "RemlinkConfig", "Remlink", nullptr, "RelayConfig"}},
    {CredentialKind::AgentCertificate,
     {nullptr, "AgentCertificateForServerConnectionPassword", "Agent", nullptr,
      "AgentCertificateForServerConnectionPassword"}},
    {CredentialKind::ConnectApiCertificate,
     {nullptr, "ServerCertificatePasswordForKorvanConnectGrpc", "ServerKorvanConnectGrpc", nullptr,
      "CertificatePassword"}},
    {CredentialKind::UninstallerPassword, {nullptr, "ProtectedUninstallerPassword", "Agent", nullptr, "Password"}},
    {CredentialKind::DownloadArchivePassword,
     {nullptr, "DownloadArchivePassword", "DownloadModule", nullptr, "ArchivePassword"}},
    {CredentialKind::AzureBlobCloudKey, {nullptr, "AzureBlobCloudAccountKey", "AzureBlobCloud", nullptr, "accountKey"}},
    {CredentialKind::JsonEventsStorageKey,
     {nullptr, "JsonEventsStorageAccountKey", "JsonEventsStorage", nullptr, "accountKey"}},
    {CredentialKind::DiagnosticArchivePassword,
     {nullptr, "DiagnosticArchivePassword", "Server", nullptr, "DiagnosticArchivePassword"}},
    {CredentialKind::SecondaryJwsKey, {nullptr, "ServerSecondaryJwsKey", "Server", nullptr, "SecondaryJwsKey"}},
    {CredentialKind::KelvoIngressPrivateKey,
     {nullptr, "KelvoDefaultIngressTlsPrivateKey", "KelvoDefaultIngress", nullptr, "TlsPrivateKeyRaw"}},
    {CredentialKind::NimbraServiceUser,
     {"NimbraServiceUserName", "NimbraServiceUserPassword", "NimbraMicroservices", "ServiceUserName",
      "ServiceUserPassword"}},
}};

// The kind's place in the table, or nothing for a value outside it.
std::optional<std::size_t> tableIndex(CredentialKind kind) noexcept
{
    for (std::size_t index = 0; index < Names.size(); ++index)
        if (Names[index].kind == kind)
            return index;
    return std::nullopt;
}

// Limits of the stored strings, in UTF-16 units with the terminator.
constexpr std::size_t UserCapacity = 256;
constexpr std::size_t SecretCapacity = 1024;
constexpr std::size_t SecretMaxUnits = 256;
constexpr std::size_t Base64LineLength = 64;

bool fitsCapacity(const std::string& utf8, std::size_t capacity)
{
    return utils::toWide(utf8).size() + 1 <= capacity;
}

// Base64 in lines of 64 characters, each ending in CR LF, as sealed blobs have always been stored.
std::string base64Lines(const std::string& bytes)
{
    const std::string flat = utils::encodeBase64(bytes);
    std::string text;
    for (std::size_t i = 0; i < flat.size(); i += Base64LineLength)
        text += flat.substr(i, Base64LineLength) + "\r\n";
    return text;
}

std::optional<std::string> fromBase64Lines(const std::string& text)
{
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\n')
            flat += c;
    return utils::decodeBase64(flat);
}

std::string utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

}  // namespace

// Reads a secret file only when it is a regular file of the service user that nobody else can read.
std::optional<std::string> readPrivateSecretFile(const std::string& path, IReporting& reporting, const char* section,
                                                 const char* key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info
    {
    };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
    {
        if (fd >= 0)
            ::close(fd);
        reporting.error("Secret file of {}.{} is not used: it must be a file readable by the service user only. "
                        "File: {}",
                        section, key, path);
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r'))
        content.pop_back();
    return content;
}

const CredentialNames* credentialNames(CredentialKind kind) noexcept
{
    const auto index = tableIndex(kind);
    return index ? &Names[*index].names : nullptr;
}

RegistryCredentialsStore::RegistryCredentialsStore(std::shared_ptr<platform::Registry> registry,
                                                   std::shared_ptr<platform::CredentialsSeal> seal)
    : m_registry(std::move(registry)), m_seal(std::move(seal))
{
}

RegistryCredentialsStore::RegistryCredentialsStore(const std::filesystem::path& dataDirectory)
    : RegistryCredentialsStore(std::make_shared<platform::Registry>(dataDirectory / "registry.dat"),
                               std::make_shared<platform::CredentialsSeal>(dataDirectory / "machine.key"))
{
}

std::string RegistryCredentialsStore::registryKey(Role role)
{
    return role == Role::Server ? "Software\\Korvan\\Sentivar\\Server\\CurrentVersion\\Info"
                                : "Software\\Korvan\\Sentivar\\Agent\\CurrentVersion\\Info";
}

bool RegistryCredentialsStore::encodeSecret(const std::string& secret, std::string& text) const
{
    const std::u16string wide = utils::toWide(secret);
    if (wide.size() >= SecretMaxUnits || (wide.empty() && !secret.empty()))
        return false;
    auto blob = m_seal->seal(utf16Bytes(wide));
    if (!blob)
        return false;
    text = base64Lines(*blob);
    return text.size() < SecretCapacity;
}

bool RegistryCredentialsStore::decodeSecret(const std::string& text, std::string& secret) const
{
    if (text.empty())
    {
        secret.clear();
        return true;
    }
    if (text.size() > SecretCapacity - 1)
        return false;
    auto blob = fromBase64Lines(text);
    if (!blob || blob->size() > SecretCapacity)
        return false;
    auto clear = m_seal->unseal(*blob);
    if (!clear || clear->size() % 2 != 0)
        return false;
    std::u16string wide;
    for (std::size_t i = 0; i < clear->size(); i += 2)
        wide += static_cast<char16_t>(static_cast<unsigned char>((*clear)[i]) |
                                      (static_cast<unsigned char>((*clear)[i + 1]) << 8));
    secret = utils::toUtf8(wide);
    return true;
}

bool RegistryCredentialsStore::read(CredentialKind kind, std::string& user, std::string& secret, Role role)
{
    const auto* names = credentialNames(kind);
    const std::string key = registryKey(role);
    if (!names || !m_registry->keyExists(key))
        return false;
    if (names->storedUser)
    {
        auto stored = m_registry->readString(key, names->storedUser);
        if (!stored || !fitsCapacity(*stored, UserCapacity))
            return false;
        user = *stored;
    }
    auto stored = m_registry->readString(key, names->storedSecret);
    if (!stored || !fitsCapacity(*stored, SecretCapacity))
        return false;
    return decodeSecret(*stored, secret);
}

bool RegistryCredentialsStore::write(CredentialKind kind, const std::optional<std::string>& user,
                                     const std::optional<std::string>& secret, Role role)
{
    const auto* names = credentialNames(kind);
    if (!names)
        return false;
    const std::string key = registryKey(role);
    if (user && names->storedUser && !m_registry->writeString(key, names->storedUser, *user))
        return false;
    if (secret)
    {
        std::string text;
        if (!secret->empty() && !encodeSecret(*secret, text))
            return false;
        if (!m_registry->writeString(key, names->storedSecret, text))
            return false;
    }
    return true;
}

bool RegistryCredentialsStore::remove(CredentialKind kind, Role role)
{
    const auto* names = credentialNames(kind);
    if (!names)
        return false;
    const std::string key = registryKey(role);
    if (names->storedUser && !m_registry->deleteValue(key, names->storedUser))
        return false;
    return m_registry->deleteValue(key, names->storedSecret);
}

std::shared_ptr<CredentialsStore> getCredentialsStore()
{
    static std::mutex mutex;
    static std::weak_ptr<CredentialsStore> current;
    std::lock_guard lock(mutex);
    if (auto store = current.lock())
        return store;
    auto store = std::make_shared<RegistryCredentialsStore>(
        getMachineRegistry(),
        std::make_shared<platform::CredentialsSeal>(
            std::filesystem::path(utils::getApplicationFileLocations().allUsersProfileDirectory()) / "machine.key"));
    current = store;
    return store;
}

bool readCredentialsFromConfiguration(const utils::ConfigurationManager* configuration, CredentialKind kind,
                                      std::string& user, std::string& secret)
{
    const auto* names = credentialNames(kind);
    if (!configuration || !names)
        return false;
    if (names->userKey)
    {
        user = configuration->getSectionString(names->section, names->userKey, "");
        if (user.empty())
            return false;
    }
    IReporting& reporting = configuration->reporting();
    secret = configuration->getSectionString(names->section, names->secretKey, "");
    if (!secret.empty())
    {
        // Logged once per kind: the secret itself never appears, only where it was found.
        static std::array<std::atomic<bool>, Names.size()> warned{};
        if (!warned[*tableIndex(kind)].exchange(true))
            reporting.info("{}.{} is read in clear text from the configuration; keep it in the credential store "
                           "or in a file readable by the service user only ({}.{}File)",
                           names->section, names->secretKey, names->section, names->secretKey);
        return true;
    }
    const std::string fileKey = std::string(names->secretKey) + "File";
    const std::string path = configuration->getSectionString(names->section, fileKey, "");
    if (path.empty())
        return false;
    auto fromFile = readPrivateSecretFile(path, reporting, names->section, fileKey.c_str());
    if (!fromFile)
        return false;
    secret = std::move(*fromFile);
    return !secret.empty();
}

}  // namespace utils
