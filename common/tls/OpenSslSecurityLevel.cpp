/*
 * Maps the configured security level to an integer and applies it to a TLS context. The value
 * packs two things: the level in the low bits and a flag for the SHA-1 warning. Absent and default
 * settings both become nullopt, which leaves OpenSSL's level alone but still raises the minimum
 * protocol version.
 */
#include "common/tls/OpenSslSecurityLevel.h"

#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/tls/SecurityNotificationHandler.h"
#include "common/tls/TlsContextRegistry.h"

namespace cert
{

namespace
{

// "DefaultLevel" leaves OpenSSL's own default in force; it gets a value no security level can have.
constexpr int kDefaultLevel = -1;

const utils::ConfigurationManager::EnumTable& levelTable()
{
    // "Level1WithSha1" is 0x400 | 1 = 0x401; masking with 0x3FF later gives level 1 back.
    static const utils::ConfigurationManager::EnumTable table = {
        {"Level0", 0},
        {"Level1", 1},
        {"Level2", 2},
        {"Level3", 3},
        {"Level4", 4},
        {"Level5", 5},
        {"Level1WithSha1", kWeakSignatureWarningBit | 1},
        {"0.5", kWeakSignatureWarningBit | 1},
        {"Level2WithSha1", kWeakSignatureWarningBit | 2},
        {"DefaultLevel", kDefaultLevel},
    };
    return table;
}

constexpr int kSecurityLevelZeroMessage = 321;

}  // namespace

std::optional<int> getOpenSslSecurityLevel(const utils::ConfigurationManager* configuration)
{
    if (configuration == nullptr)
        return std::nullopt;
    const std::optional<int> value = configuration->getEnumValue("Common.OpenSslSecurityLevel", levelTable());
    // The marker must not get further: -1 has every bit set, so it would mask to level 1023 and
    // switch the warning on.
    if (!value || *value == kDefaultLevel)
        return std::nullopt;
    return value;
}

void applyOpenSslSecurityLevel(SSL_CTX* context, const utils::ConfigurationManager* configuration)
{
    // Without a configuration there is no sink to warn in either.
    IReporting& reporting =
        configuration != nullptr ? configuration->mainUnit().reporting() : DummyIReporting::instance();
    applyOpenSslSecurityLevel(context, getOpenSslSecurityLevel(configuration), reporting);
}

void applyOpenSslSecurityLevel(SSL_CTX* context, std::optional<int> value, IReporting& reporting)
{
    // Every context of the server speaks TLS 1.2 or later; a caller may ask for more, never for less.
    const long minimum = SSL_CTX_get_min_proto_version(context);
    // Zero means the library's lowest supported version. A context already at TLS 1.3 keeps it.
    if (minimum == 0 || minimum < TLS1_2_VERSION)
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);

    if (!value)
        return;
    SSL_CTX_set_security_level(context, *value & kSecurityLevelMask);
    if (*value & kWeakSignatureWarningBit)
        registerWeakSignatureWarning(context, reporting);
    // Tests the whole value, flag included, so only a plain level 0 gets here.
    if (*value == 0)
    {
        // Skips building the message when errors are filtered out; the notification below is sent
        // regardless.
        if (reporting.passes(Error))
        {
            utils::LocalizedString message;
            utils::addLocalizedMessage(message, kSecurityLevelZeroMessage);
            reporting.error("{}", message.render());
        }
        getSecurityNotificationHandler()->onDefaultSecurityLevelUsed();
    }
}

}  // namespace cert
