#include "console/connector/GrpcChannelSettings.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include "common/tls/OpenSslPointers.h"

namespace console
{

namespace
{

// "SN=value" entries of the first certificate's subject, last entry first; the text's first 100 characters
// when it holds no readable certificate.
std::string certificateSubject(const std::string& pem)
{
    cert::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    cert::X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!certificate)
        return pem.substr(0, 100);
    const X509_NAME* subject = X509_get_subject_name(certificate.get());
    std::string text;
    for (int index = X509_NAME_entry_count(subject) - 1; index >= 0; --index)
    {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, index);
        const char* shortName = OBJ_nid2sn(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)));
        const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
        if (!text.empty())
            text += ';';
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
    for (unsigned int index = 0; index < length; ++index)
        hex += fmt::format("{:02X}", digest[index]);
    return hex;
}

}  // namespace

std::string GrpcChannelCredentials::toString() const
{
    return fmt::format("rootCertificates='{}' privateKey='{}' certificateChain='{}'",
                       certificateSubject(rootCertificates), sha1Hex(privateKey), certificateSubject(certificateChain));
}

std::string GrpcChannelSettings::toString() const
{
    std::string text = fmt::format("uri='{}' credentials='{{{}}}' serviceConfigJson='{}'", targetUri,
                                   credentials ? credentials->toString() : std::string("INSECURE"), serviceConfigJson);
    if (maxReceiveMessageSize)
        text += fmt::format(" maxReceiveMessageSize='{}'", *maxReceiveMessageSize);
    if (maxSendMessageSize)
        text += fmt::format(" maxSendMessageSize='{}'", *maxSendMessageSize);
    return text;
}

}  // namespace console
