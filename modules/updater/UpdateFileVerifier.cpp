#include "modules/updater/UpdateFileVerifier.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace updater
{
namespace
{
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree
{
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct SignersFree
{
    void operator()(STACK_OF(X509) * signers) const { sk_X509_free(signers); }
};

std::string commonName(X509* certificate)
{
    const X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = subject == nullptr ? -1 : X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    // A second common name would make the check ambiguous.
    if (X509_NAME_get_index_by_NID(subject, NID_commonName, index) >= 0)
        return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* text = nullptr;
    const int length = ASN1_STRING_to_UTF8(&text, value);
    if (length < 0)
        return {};
    std::string name(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    OPENSSL_free(text);
    return name;
}

std::optional<std::int64_t> secondsSince1970(const ASN1_TIME* time)
{
    struct tm parts
    {
    };
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1)
        return std::nullopt;
    return static_cast<std::int64_t>(timegm(&parts));
}
}  // namespace

struct UpdateFileVerifier::Roots
{
    X509_STORE* store = nullptr;
    ~Roots() { X509_STORE_free(store); }
};

UpdateFileVerifier::UpdateFileVerifier(const std::filesystem::path& roots, std::string expectedSigner)
    : m_roots(std::make_unique<Roots>()), m_expectedSigner(std::move(expectedSigner))
{
    std::unique_ptr<BIO, BioFree> file(BIO_new_file(roots.c_str(), "r"));
    if (!file)
    {
        ERR_clear_error();
        return;
    }
    X509_STORE* store = X509_STORE_new();
    int count = 0;
    while (X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr))
    {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++count;
        X509_free(certificate);
    }
    ERR_clear_error();
    if (count == 0)
    {
        X509_STORE_free(store);
        return;
    }
    m_roots->store = store;
}

UpdateFileVerifier::~UpdateFileVerifier() = default;

bool UpdateFileVerifier::hasRoots() const noexcept
{
    return m_roots->store != nullptr;
}

std::optional<VerifiedUpdateFile> UpdateFileVerifier::verify(std::string_view data, std::int64_t minimumSince) const
{
    if (!hasRoots() || data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX))
        return std::nullopt;
    std::unique_ptr<BIO, BioFree> input(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms(input ? d2i_CMS_bio(input.get(), nullptr) : nullptr);
    std::unique_ptr<BIO, BioFree> output(BIO_new(BIO_s_mem()));
    std::optional<VerifiedUpdateFile> result;
    // Detached messages carry no content to install, and the signer's certificate must come with the message
    // (no outside certificates are consulted).
    if (cms && output && OBJ_obj2nid(CMS_get0_type(cms.get())) == NID_pkcs7_signed && CMS_is_detached(cms.get()) == 0 &&
        CMS_verify(cms.get(), nullptr, m_roots->store, nullptr, output.get(), CMS_BINARY) == 1)
    {
        std::unique_ptr<STACK_OF(X509), SignersFree> signers(CMS_get0_signers(cms.get()));
        const int count = signers ? sk_X509_num(signers.get()) : 0;
        bool accepted = count > 0;
        std::int64_t newest = 0;
        for (int i = 0; accepted && i < count; ++i)
        {
            X509* signer = sk_X509_value(signers.get(), i);
            const std::optional<std::int64_t> since = secondsSince1970(X509_get0_notBefore(signer));
            accepted = commonName(signer) == m_expectedSigner && since && *since >= minimumSince;
            if (accepted)
                newest = std::max(newest, *since);
        }
        if (accepted)
        {
            char* bytes = nullptr;
            const long size = BIO_get_mem_data(output.get(), &bytes);
            result = VerifiedUpdateFile{std::string(bytes, static_cast<std::size_t>(size > 0 ? size : 0)), newest};
        }
    }
    ERR_clear_error();
    return result;
}

}  // namespace updater
