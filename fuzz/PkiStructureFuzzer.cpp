// Certificates, PKCS #7 signed data, trust lists and certificate extensions from any bytes: each reader refuses
// or gives an object whose every question is answered without crashing or reading outside the input.
//
// The first byte chooses one quick path, so that most inputs cost a parse and not a signature check:
//   0  a certificate: names, digests, key identifiers, public keys and every extension decoded;
//   1  signed data (ContentInfo, SignedData, SignerInfo) and the trust list and catalog read from its content,
//      and from the input itself;
//   2  one extension value: the second byte picks the extension, the rest is its value octets; the rest is also
//      read as an extension list;
//   3  the signature checks and the usage policies, on a certificate signed by itself and on signed data, only
//      under keys of at most 4096 bits (the RSA exponent is bounded by the key reader itself).
// Nothing here reads a file or builds a chain from a store.
#include <cstddef>
#include <cstdint>

#include "corelib/pki/chain/AuthorityInformationAccessExtension.h"
#include "corelib/pki/chain/CTPoisonExtension.h"
#include "corelib/pki/chain/ChainPolicy.h"
#include "corelib/pki/chain/TypedExtension.h"
#include "corelib/pki/pkcs7/CertificateTrustList.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/MSCatalog.h"
#include "corelib/pki/pkcs7/SignedData.h"
#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"
#include "corelib/pki/x509/BasicConstraintsExtension.h"
#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"
#include "corelib/pki/x509/KeyUsageExtension.h"
#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509Extension.h"
#include "corelib/pki/x509/X509ExtensionCollection.h"

namespace
{

// Keys up to this size are verified: above it one check costs more than thousands of parses.
constexpr std::int64_t kLargestCheckedKeyBytes = 600;

template <typename T>
void decodeTyped(const corelib::X509Extension& generic)
{
    if (auto typed = corelib::X509Extension::MakeTyped<T>(generic))
    {
        if (typed->DecodeValue())
            typed->Validate();
    }
}

// Every extension of a certificate, generic and as each typed reader that may be asked for it.
void decodeExtensions(const corelib::CountedPtr<corelib::X509ExtensionCollection>& extensions)
{
    if (!extensions)
        return;
    for (std::int64_t i = 0; i < extensions->GetSize(); ++i)
    {
        const auto extension = extensions->GetAt(i);
        if (!extension)
            continue;
        decodeTyped<corelib::BasicConstraintsExtension>(*extension);
        decodeTyped<corelib::KeyUsageExtension>(*extension);
        decodeTyped<corelib::ExtendedKeyUsageExtension>(*extension);
        decodeTyped<corelib::AuthorityKeyIdentifierExtension>(*extension);
        decodeTyped<corelib::SubjectKeyIdentifierExtension>(*extension);
        decodeTyped<corelib::AuthorityInformationAccessExtension>(*extension);
        decodeTyped<corelib::CTPoisonExtension>(*extension);
    }
}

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
    certificate->GetRSAPublicKey();
    certificate->GetEd25519PublicKey();
    certificate->GetEd448PublicKey();
    const wchar_t* pairs[] = {L"CN", L"x"};
    const corelib::NameMatchList list{1, pairs};
    const corelib::SubjectCriteria criteria{2, &list};
    certificate->MatchSubject(&criteria);
    corelib::GetBasicConstraints(certificate.get());
    corelib::GetKeyUsage(certificate.get());
    corelib::GetExtendedKeyUsage(certificate.get());
    corelib::HasCTPoison(certificate.get());
    decodeExtensions(certificate->GetExtensions());
}

// Whether a signature check under this certificate's key costs about what a parse costs.
bool isCheapKey(const corelib::CountedPtr<corelib::X509Certificate>& certificate)
{
    return certificate->GetPublicKey().GetLength() <= kLargestCheckedKeyBytes;
}

void checkCertificate(const corelib::CountedPtr<corelib::X509Certificate>& certificate)
{
    if (!isCheapKey(certificate))
        return;
    if (certificate->IsSelfIssued())
        certificate->IsSignedBy(certificate.get());
    if (auto deformatter = certificate->GetSignatureDeformatter())
    {
        deformatter->SetWeakDigestsAllowed(true);
        certificate->IsSignedWith(deformatter.get());
    }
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
}

void readContent(const corelib::CountedPtr<corelib::CPKCS7::SignedData>& signedData)
{
    if (auto content = signedData->GetContentInfo())
    {
        corelib::CertificateTrustList::FromBytes(content->GetContent());
        bool found = false;
        corelib::CPKCS7::MSCatalog::FindMember(content->GetContent(), corelib::HashAlgorithm::SHA1,
                                               reinterpret_cast<const std::uint8_t*>("0123456789abcdefghij"), 20,
                                               &found);
    }
}

void askSignedData(const corelib::CountedPtr<corelib::CPKCS7::SignedData>& signedData)
{
    for (std::int64_t i = 0; i < signedData->GetCertificates()->GetSize(); ++i)
        askCertificate(signedData->GetCertificates()->GetAt(i));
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
    readContent(signedData);
}

void checkSignedData(const corelib::CountedPtr<corelib::CPKCS7::SignedData>& signedData)
{
    for (std::int64_t i = 0; i < signedData->GetCertificates()->GetSize(); ++i)
    {
        if (!isCheapKey(signedData->GetCertificates()->GetAt(i)))
            return;
    }
    corelib::ByteArray digest;
    digest.Assign(32, "0123456789abcdef0123456789abcdef");
    signedData->VerifySignature("1.2.840.113549.1.7.1");
    signedData->VerifySignature("1.2.840.113549.1.9.16.1.4", &digest);
}

corelib::CountedPtr<corelib::CPKCS7::SignedData> signedDataOf(const corelib::ByteArray& input)
{
    if (auto outer = corelib::CPKCS7::ContentInfo::FromBytes(input, false))
        return corelib::CPKCS7::SignedData::FromBytes(outer->GetContent(), false);
    return {};
}

// The extension the second byte names, over the rest as its value octets.
void decodeExtensionValue(std::uint8_t choice, const corelib::ByteArray& value)
{
    static const char* const kOids[] = {
        corelib::BasicConstraintsExtension::kOid,
        corelib::KeyUsageExtension::kOid,
        corelib::ExtendedKeyUsageExtension::kOid,
        corelib::AuthorityKeyIdentifierExtension::kOid,
        corelib::SubjectKeyIdentifierExtension::kOid,
        corelib::AuthorityInformationAccessExtension::kOid,
        corelib::CTPoisonExtension::kOid,
    };
    corelib::X509Extension generic;
    if (!generic.SetBase(kOids[choice % std::size(kOids)], value, (choice & 0x80) != 0))
        return;
    switch (choice % std::size(kOids))
    {
    case 0:
        decodeTyped<corelib::BasicConstraintsExtension>(generic);
        break;
    case 1:
        decodeTyped<corelib::KeyUsageExtension>(generic);
        break;
    case 2:
        decodeTyped<corelib::ExtendedKeyUsageExtension>(generic);
        corelib::ExtendedKeyUsageExtension::FromBytes(value);
        break;
    case 3:
        decodeTyped<corelib::AuthorityKeyIdentifierExtension>(generic);
        break;
    case 4:
        decodeTyped<corelib::SubjectKeyIdentifierExtension>(generic);
        break;
    case 5:
        decodeTyped<corelib::AuthorityInformationAccessExtension>(generic);
        break;
    default:
        decodeTyped<corelib::CTPoisonExtension>(generic);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::uint8_t mode = data[0] % 4;
    // The extension path spends one more byte on its choice.
    const std::size_t skip = mode == 2 ? 2 : 1;
    corelib::ByteArray input;
    if (!input.Assign(static_cast<std::int64_t>(size - skip), data + skip))
        return 0;
    switch (mode)
    {
    case 0:
        if (auto certificate = corelib::CreateX509Certificate(input))
            askCertificate(certificate);
        break;
    case 1:
        if (auto signedData = signedDataOf(input))
            askSignedData(signedData);
        corelib::CertificateTrustList::FromBytes(input);
        corelib::CPKCS7::MSCatalog::FromBytes(input);
        break;
    case 2:
        decodeExtensionValue(data[1], input);
        if (auto root = corelib::ASN1::Parse(input, false))
            decodeExtensions(corelib::X509ExtensionCollection::Create(root.get()));
        break;
    default:
        if (auto certificate = corelib::CreateX509Certificate(input))
            checkCertificate(certificate);
        else if (auto signedData = signedDataOf(input))
            checkSignedData(signedData);
        break;
    }
    return 0;
}
