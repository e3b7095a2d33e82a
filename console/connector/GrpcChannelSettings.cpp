/*
 * Turns the TalisoServer section of the configuration into the settings of a gRPC channel, and
 * renders such settings as one line of text. Reading stops with an exception at the first required
 * value that is absent, so a caller gets complete settings or none. The text form passes
 * certificates through certificateSubject and the private key through sha1Hex, while the target
 * and the service configuration appear as they are.
 */
#include "console/connector/GrpcChannelSettings.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include "common/config/ConfigurationManager.h"
#include "common/tls/OpenSslPointers.h"
#include "common/utils/Base64.h"
#include "common/utils/Base64Url.h"

namespace console
{

namespace
{

// "SN=value" entries of the first certificate's subject, last entry first; the text's first 100 characters
// when it holds no readable certificate.
std::string certificateSubject(const std::string& pem)
{
    // The BIO reads straight from the string's buffer without a copy, so pem has to outlive it.
    cert::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    cert::X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate)
        return pem.substr(0, 100);
    // The name belongs to the certificate: it must not be freed here and is valid only while
    // certificate lives.
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    std::string text;
    // Counting down reverses the stored order: a subject stored as C, O, CN comes out as
    // "CN=...;O=...;C=...".
    for (int index = X509_NAME_entry_count(subject) - 1; index >= 0; --index)
    {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
        const char* shortName = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        if (!text.empty())
            text += ';';
        // The value is taken with its explicit length because ASN.1 data need not end in a zero
        // byte. Its bytes are copied as stored, without converting the character set.
        text += std::string(shortName != nullptr ? shortName : "?") + "=" +
                std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                            static_cast<std::size_t>(ASN1_STRING_length(value)));
    }
    return text;
}

std::string sha1Hex(const std::string& text)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    std::string hex;
    // A SHA-1 digest has 20 bytes, so the text is 40 uppercase hex digits.
    for (unsigned int index = 0; index < length; ++index)
        hex += fmt::format("{:02X}", digest[index]);
    return hex;
}

constexpr const char* kSection = "TalisoServer";

std::string path(const char* key)
{
    return fmt::format("{}.{}", kSection, key);
}

std::string readSslSetting(const utils::ConfigurationManager& configuration, const char* key)
{
    // The "Raw" key wins whenever it exists: an empty one is not replaced by the Base64 key but
    // ends in the exception below.
    std::optional<std::string> value = configuration.findValue(path((std::string(key) + "Raw").c_str()));
    if (!value)
    {
        const std::optional<std::string> encoded = configuration.findStringAtPath(path(key));
        if (encoded)
            value = utils::decodeBase64(*encoded);
    }
    // Text that fails to decode leaves value empty, so it is reported the same way as an absent
    // key.
    if (!value || value->empty())
        throw std::runtime_error(fmt::format("Missing Ssl Configuration for {}", kSection));
    return *value;
}

std::optional<int> findInt(const utils::ConfigurationManager& configuration, const char* key)
{
    // The presence test comes first because getIntAtPath needs a default, which would make an
    // absent key look like a configured 0.
    if (!configuration.findValue(path(key)))
        return std::nullopt;
    return configuration.getIntAtPath(path(key), 0);
}

}  // namespace

GrpcChannelSettings readGrpcChannelSettings(const utils::ConfigurationManager& configuration)
{
    GrpcChannelSettings settings;
    const std::optional<std::string> host = configuration.findStringAtPath(path("Host"));
    if (!host || host->empty())
        throw std::runtime_error(fmt::format("Missing Host for {}", kSection));
    // Host "console" with Port 8443 gives "console:8443"; without a Port the host stands alone.
    settings.targetUri = *host;
    if (const std::optional<int> port = findInt(configuration, "Port"))
        settings.targetUri += fmt::format(":{}", *port);
    // With UseTls off the three TLS keys are not read at all, so they may be missing then.
    if (configuration.getBoolAtPath(path("UseTls"), true))
    {
        GrpcChannelCredentials credentials;
        credentials.rootCertificates = readSslSetting(configuration, "GrpcSslRootCertificates");
        credentials.privateKey = readSslSetting(configuration, "GrpcSslPrivateKey");
        credentials.certificateChain = readSslSetting(configuration, "GrpcSslCertificateChain");
        settings.credentials = std::move(credentials);
    }
    if (const std::optional<std::string> json = configuration.findStringAtPath(path("GrpcServiceConfigJson")))
    {
        std::optional<std::string> decoded = utils::decodeBase64(*json);
        if (!decoded)
            throw base64::decode_error("GrpcServiceConfigJson is not Base64");
        settings.serviceConfigJson = std::move(*decoded);
    }
    // Absent limits stay empty instead of becoming 0, and toString then leaves them out.
    settings.maxReceiveMessageSize = findInt(configuration, "MaxReceiveMessageSize");
    settings.maxSendMessageSize = findInt(configuration, "MaxSendMessageSize");
    return settings;
}

std::string GrpcChannelCredentials::toString() const
{
    return fmt::format("rootCertificates='{}' privateKey='{}' certificateChain='{}'",
                       certificateSubject(rootCertificates), sha1Hex(privateKey), certificateSubject(certificateChain));
}

std::string GrpcChannelSettings::toString() const
{
    // In the format string the doubled braces print literal ones, so a channel without TLS shows
    // credentials='{INSECURE}'.
    std::string text = fmt::format("uri='{}' credentials='{{{}}}' serviceConfigJson='{}'", targetUri,
                                   credentials ? credentials->toString() : std::string("INSECURE"), serviceConfigJson);
    if (maxReceiveMessageSize)
        text += fmt::format(" maxReceiveMessageSize='{}'", *maxReceiveMessageSize);
    if (maxSendMessageSize)
        text += fmt::format(" maxSendMessageSize='{}'", *maxSendMessageSize);
    return text;
}

}  // namespace console
