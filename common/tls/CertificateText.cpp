/*
 * Turns X.509 names, alternative names and chains into text for display, and extracts the names
 * used to identify a certificate's holder. Printed values go through memory BIOs that are read
 * back as strings, while raw values are copied by length straight from their ASN.1 strings.
 * Certificates and names passed in stay owned by the caller; objects that OpenSSL allocates on the
 * way are freed here. The functions keep no state of their own, but some clear the OpenSSL error
 * queue after a failed parse or conversion.
 */
#include "common/tls/CertificateText.h"

#include <arpa/inet.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "common/tls/OpenSslError.h"
#include "common/tls/OpenSslPointers.h"

namespace cert
{

namespace
{

// Frees the list together with the names in it.
struct GeneralNamesFree
{
    void operator()(GENERAL_NAMES* p) const noexcept { GENERAL_NAMES_free(p); }
};
using GeneralNamesPtr = std::unique_ptr<GENERAL_NAMES, GeneralNamesFree>;

BioPtr newMemoryBio()
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio)
        throwOpenSslError("BIO_new");
    return bio;
}

// Copies by length, so NUL bytes inside the value survive and callers can detect them. The bytes
// keep their ASN.1 encoding; nothing is converted to UTF-8.
std::string asn1Text(const ASN1_STRING* value)
{
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                       static_cast<std::size_t>(ASN1_STRING_length(value)));
}

// Cuts at most `limit` bytes without splitting a UTF-8 sequence.
std::string_view cutUtf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // Steps back while the first byte left out is a continuation byte. With limit 100 and a
    // two-byte character at offsets 99 and 100, the length drops to 99 and the whole character is
    // left out.
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

}  // namespace

std::string memoryBioText(BIO* bio)
{
    char* data = nullptr;
    // The BIO keeps owning the buffer, so the text is copied out.
    const long length = BIO_get_mem_data(bio, &data);
    return length > 0 ? std::string(data, static_cast<std::size_t>(length)) : std::string();
}

std::string formatX509Name(const X509_NAME* name)
{
    std::string text;
    if (name == nullptr)
        return text;
    for (int index = X509_NAME_entry_count(name) - 1; index >= 0; --index)
    {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, index);
        const int nid = OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry));
        if (nid == NID_undef)
            continue;
        // A fresh BIO for each entry, because reading the text does not empty it and earlier
        // values would be repeated.
        BioPtr bio = newMemoryBio();
        ASN1_STRING_print_ex(bio.get(), X509_NAME_ENTRY_get_data(entry), ASN1_STRFLGS_RFC2253);
        text += OBJ_nid2sn(nid);
        text += '=';
        text += memoryBioText(bio.get());
        if (index != 0)
            text += ';';
    }
    return text;
}

std::optional<std::string> subjectAltNamesText(X509* certificate)
{
    if (certificate == nullptr)
        return std::nullopt;
    // The decoded list is a new object that must be freed. Null also comes back when the extension
    // is repeated or cannot be decoded, so those cases count as absent.
    GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    if (!names)
        return std::nullopt;

    // Other kinds, such as e-mail names, are passed over; an extension holding only those gives an
    // empty string, not nullopt.
    std::string text;
    const auto append = [&text](const std::string& item) {
        if (!text.empty())
            text += ", ";
        text += item;
    };
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i)
    {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type == GEN_DNS)
        {
            std::string dns = asn1Text(name->d.dNSName);
            if (!dns.empty())
                append(dns);
        }
        else if (name->type == GEN_IPADD)
        {
            // The address is stored as raw bytes in network order, so its length tells the family:
            // 4 for IPv4, 16 for IPv6. Any other length is dropped.
            const int length = ASN1_STRING_length(name->d.iPAddress);
            const unsigned char* bytes = ASN1_STRING_get0_data(name->d.iPAddress);
            char buffer[INET6_ADDRSTRLEN] = {};
            if (length == 4 && inet_ntop(AF_INET, bytes, buffer, sizeof buffer) != nullptr)
                append(buffer);
            else if (length == 16 && inet_ntop(AF_INET6, bytes, buffer, sizeof buffer) != nullptr)
                append(buffer);
        }
    }
    return text;
}

std::string chainToPem(const std::vector<X509*>& certificates)
{
    BioPtr bio = newMemoryBio();
    // Null entries are skipped; an empty list gives an empty string.
    for (X509* certificate : certificates)
        if (certificate != nullptr)
            PEM_write_bio_X509(bio.get(), certificate);
    return memoryBioText(bio.get());
}

std::string chainToPem(const STACK_OF(X509) * certificates)
{
    std::vector<X509*> list;
    // A null stack counts as empty. The list only borrows the pointers, so nothing is freed here.
    for (int i = 0; certificates != nullptr && i < sk_X509_num(certificates); ++i)
        list.push_back(sk_X509_value(certificates, i));
    return chainToPem(list);
}

std::string certificateSubjectText(std::string_view text)
{
    // The BIO reads the caller's bytes in place, without a copy.
    BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (bio)
    {
        X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        // Text that is not PEM is an expected input, so its parse errors must not stay queued for
        // a later caller.
        ERR_clear_error();
        if (certificate && X509_get_subject_name(certificate.get()) != nullptr)
            return formatX509Name(X509_get_subject_name(certificate.get()));
    }
    return std::string(cutUtf8(text, 100));
}

bool hasWildcardName(X509* certificate)
{
    if (certificate == nullptr)
        return false;
    GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i)
    {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        // Only the bare "*" matches; "*.example" does not.
        if (name->type == GEN_DNS && asn1Text(name->d.dNSName) == "*")
            return true;
    }
    // Reached even when there are other DNS names. A missing common name is nullopt, which never
    // equals "*".
    return lastCommonName(certificate) == std::optional<std::string>("*");
}

std::string oneLineName(const X509_NAME* name)
{
    if (name == nullptr)
        return {};
    char buffer[256] = {};
    X509_NAME_oneline(name, buffer, sizeof buffer);
    return buffer;
}

std::optional<std::string> lastCommonName(X509* certificate)
{
    const X509_NAME* subject = certificate != nullptr ? X509_get_subject_name(certificate) : nullptr;
    if (subject == nullptr)
        return std::nullopt;
    // Each search resumes after the index it is given, and -1 starts at the first entry. With
    // common names at 1 and 3 the calls yield 1, 3 and then a negative value, leaving 3.
    int last = -1;
    for (int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(subject, NID_commonName, index))
        last = index;
    if (last < 0)
        return std::nullopt;
    return asn1Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, last)));
}

std::vector<std::string> holderNames(X509* certificate)
{
    std::vector<std::string> result;
    if (certificate == nullptr)
        return result;
    // A name with an inner NUL would look shorter to code that reads C strings: "a\0b" would pass
    // for "a".
    const auto keep = [&result](std::string name) {
        if (!name.empty() && name.find('\0') == std::string::npos)
            result.push_back(std::move(name));
    };
    GeneralNamesPtr names(
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    bool anyDns = false;
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names.get()); ++i)
    {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type != GEN_DNS)
            continue;
        // A DNS alternative name silences the common names even when it cannot be used itself.
        anyDns = true;
        keep(asn1Text(name->d.dNSName));
    }
    if (anyDns)
        return result;
    const X509_NAME* subject = X509_get_subject_name(certificate);
    for (int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1; index >= 0;
         index = X509_NAME_get_index_by_NID(subject, NID_commonName, index))
    {
        unsigned char* utf8 = nullptr;
        // Converts from whatever string type the entry has and allocates the result, which must go
        // back through OPENSSL_free. A negative length means there is no result to free.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
        if (length < 0)
        {
            ERR_clear_error();
            continue;
        }
        // Built by length so that an inner NUL reaches the check in keep instead of cutting the
        // name short.
        keep(std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length)));
        OPENSSL_free(utf8);
    }
    return result;
}

}  // namespace cert
