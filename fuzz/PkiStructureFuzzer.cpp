// Certificates, PKCS #7 signed data and trust lists from any bytes: each reader refuses or gives an object
// whose every question (names, digests, key identifiers, signature checks, chain judgement, signer
// verification) is answered without crashing or reading outside the input.
#include <cstddef>
#include <cstdint>

#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/X509Chain.h"
#include "corelib/pki/pkcs7/CertificateTrustList.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/MSCatalog.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace
{

void askCertificate(const corelib::CountedPtr<corelib::X509Certificate>& certificate)
{
    certificate->GetIssuerText();
    certificate->GetSubjectText();
    corelib::ByteArray out;
    certificate->GetCertHash(corelib::HashAlgorithm::SHA1, out);
    certificate->GetPublicKeyHash(out);
    certificate->GetTbsHash(out);
    certificate->GetSignatureValue(out);
    certificate->IsSelfIssued();
    certificate->IsIssuerEqualSubject();
    certificate->IsSignedBy(certificate.get());
    if (auto deformatter = certificate->GetSignatureDeformatter())
    {
        deformatter->SetWeakDigestsAllowed(true);
        certificate->IsSignedWith(deformatter.get());
    }
    certificate->GetRSAPublicKey();
    const wchar_t* pairs[] = {L"CN", L"x"};
    const corelib::NameMatchList list{1, pairs};
    const corelib::SubjectCriteria criteria{2, &list};
    certificate->MatchSubject(&criteria);
    auto path = corelib::MakeCounted<corelib::X509CertificateCollection>();
    if (path && path->Add(certificate))
    {
        for (const std::int32_t kind : {0, 1, 3, 4})
        {
            corelib::ChainPolicy policy;
            policy.kind = kind;
            policy.Check(path.get(), certificate.get());
        }
    }
    corelib::X509Chain chain;
    chain.Build(certificate, corelib::X509Chain::kCheckValidity, 0, corelib::ChainPolicy{});
}

void askSignedData(const corelib::CountedPtr<corelib::CPKCS7::SignedData>& signedData)
{
    for (std::int64_t i = 0; i < signedData->GetCertificates()->GetSize(); ++i)
        askCertificate(signedData->GetCertificates()->GetAt(i));
    corelib::ByteArray digest;
    digest.Assign(32, "0123456789abcdef0123456789abcdef");
    signedData->VerifySignature("1.2.840.113549.1.7.1");
    signedData->VerifySignature("1.2.840.113549.1.9.16.1.4", &digest);
    auto hash = corelib::createHashAlgorithm(corelib::HashAlgorithm::SHA256);
    if (hash)
        signedData->HashContent(hash.get(), 0x30);
    if (auto signer = signedData->GetSignerInfo())
    {
        corelib::ASN1* attribute = nullptr;
        signer->FindSignedAttribute("1.2.840.113549.1.9.4", &attribute);
        corelib::ByteArray hashed;
        signer->GetSignedAttributesForHashing(hashed);
    }
    if (auto content = signedData->GetContentInfo())
    {
        corelib::CertificateTrustList::FromBytes(content->GetContent());
        bool found = false;
        corelib::CPKCS7::MSCatalog::FindMember(content->GetContent(), corelib::HashAlgorithm::SHA1,
                                               reinterpret_cast<const std::uint8_t*>("0123456789abcdefghij"), 20,
                                               &found);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    corelib::ByteArray input;
    if (!input.Assign(static_cast<std::int64_t>(size), data))
        return 0;
    if (auto certificate = corelib::CreateX509Certificate(input))
        askCertificate(certificate);
    if (auto outer = corelib::CPKCS7::ContentInfo::FromBytes(input, false))
    {
        if (auto signedData = corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false))
            askSignedData(signedData);
    }
    corelib::CertificateTrustList::FromBytes(input);
    corelib::CPKCS7::MSCatalog::FromBytes(input);
    return 0;
}
