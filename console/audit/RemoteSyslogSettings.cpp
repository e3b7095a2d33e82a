#include "console/audit/RemoteSyslogSettings.h"

#include <string_view>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"
#include "common/utils/UuidText.h"

namespace remote_syslog
{

namespace
{

// The manager tells absence only through the default: a value present in some source reads the same
// with both defaults.
std::optional<std::uint16_t> findPort(const utils::ConfigurationManager& configuration, std::string_view path)
{
    const std::uint16_t first = configuration.getUShortAtPath(path, 0);
    const std::uint16_t second = configuration.getUShortAtPath(path, 1);
    if (first != second)
        return std::nullopt;
    return first;
}

// The standard alphabet; trailing '=' padding may be there or not.
std::string decodeCertificateAuthority(std::string_view text)
{
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    if (text.size() % 4 == 1)
        throw base64::decode_error("Invalid base64 length");
    std::string padded(text);
    padded.append((4 - padded.size() % 4) % 4, '=');
    std::optional<std::string> bytes = utils::decodeBase64(padded);
    if (!bytes)
        throw base64::decode_error("Invalid base64 text");
    return std::move(*bytes);
}

}  // namespace

std::optional<RemoteSyslogSettings> readRemoteSyslogSettings(const utils::ConfigurationManager& configuration)
{
    RemoteSyslogSettings settings;
    settings.address = configuration.getSectionString("Server", "RemoteSyslogServerAddress", "");
    const std::optional<std::uint16_t> port = findPort(configuration, "Server.RemoteSyslogServerDataPort");
    settings.useSecureConnection = configuration.getBoolAtPath("Server.RemoteSyslogServerUseSecureConnection", false);
    std::optional<std::string> caStorePath = configuration.findPathAtPath("Server.RemoteSyslogServerCaStorePath");
    if (caStorePath && !caStorePath->empty())
        settings.caStorePath = std::move(caStorePath);
    settings.certificateAuthority = decodeCertificateAuthority(
        configuration.getSectionString("Server", "RemoteSyslogServerCertificateAuthority", ""));
    settings.openSslSecurityLevel = cert::getOpenSslSecurityLevel(&configuration);

    if (settings.address.empty() || !port)
        return std::nullopt;
    settings.port = *port;
    return settings;
}

std::optional<boost::uuids::uuid> readSyslogServerIdentity(const utils::ConfigurationManager& configuration)
{
    const std::optional<std::string> text = utils::getServerIdentity(&configuration);
    if (!text)
        return std::nullopt;
    return utils::tryParseUuid(*text, false);
}

}  // namespace remote_syslog
