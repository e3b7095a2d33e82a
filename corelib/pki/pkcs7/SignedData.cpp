/*
 * Decodes a signed message, checks its first signer and then builds that signer's certificate
 * chain. Decode walks the body by position and fills the fields that the later methods read.
 * VerifySignature works out the digest that was signed, of the content or of the signed
 * attributes, and the search in FindVerifyingCertificate tries the message's certificates against
 * it. The certificate found there is kept in m_signerCertificate, where the chain starts, so
 * VerifyWithChain runs the signature check first.
 */
#include "corelib/pki/pkcs7/SignedData.h"

#include <string_view>

#include "corelib/pki/chain/SignatureCheckBudget.h"

namespace corelib::CPKCS7
{

CountedPtr<SignedData> SignedData::FromBytes(const ByteArray& bytes, bool deep) noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(bytes, deep);
    if (!root)
        return {};
    return FromNode(root.get());
}

CountedPtr<SignedData> SignedData::FromNode(ASN1* element) noexcept
{
    CountedPtr<SignedData> signedData = MakeCounted<SignedData>();
    if (!signedData || element == nullptr || !signedData->Decode(element))
        return {};
    return signedData;
}

bool SignedData::Decode(ASN1* element) noexcept
{
    if (element->GetChildCount() < 1)
        return false;
    ASN1* body = element->GetChild(0);
    // Version, digest algorithms and content info have fixed places; the fourth child may be the
    // certificates, the revocation lists or the signers.
    if (body->GetTag() != 0x30 || body->GetChildCount() < 4)
        return false;
    const std::int64_t count = body->GetChildCount();
    ASN1* version = body->GetChild(0);
    if (version->GetTag() != 0x02 || version->GetValueLength() < 1)
        return false;
    m_version = version->GetValue().GetAt(0);

    ASN1* digests = body->GetChild(1);
    if (digests->GetTag() != 0x31)
        return false;
    for (std::int64_t i = 0; i < digests->GetChildCount(); ++i)
    {
        ASN1* identifier = digests->GetChild(i);
        CountedPtr<AlgorithmIdentifier> algorithm = MakeCounted<AlgorithmIdentifier>();
        // The identifiers may not be parsed yet when the message was read shallow, so each is
        // decoded before its children are used.
        if (!algorithm || !identifier->EnsureDecoded(true) || !algorithm->decode(identifier) ||
            !m_digestAlgorithms.Add(algorithm))
            return false;
    }

    // A content info that cannot be read does not stop decoding: the pointer stays null, and
    // HashContent and VerifySignature test for that.
    m_contentInfo = ContentInfo::FromBytes(body->GetChild(2)->GetEncoding(), false);
    m_certificates = MakeCounted<X509CertificateCollection>();
    if (!m_certificates)
        return false;
    // Index of the next child to look at. The signers are at 3 when both optional fields are
    // absent, at 4 with one of them and at 5 with certificates and revocation lists.
    std::int64_t position = 3;
    ASN1* certificates = body->GetChild(3);
    if (certificates->GetTag() == 0xA0)
    {
        if (!certificates->EnsureDecoded(false))
            return false;
        for (std::int64_t i = 0; i < certificates->GetChildCount(); ++i)
        {
            ASN1* entry = certificates->GetChild(i);
            // Entries that are not a SEQUENCE are passed over, whereas a SEQUENCE that does not
            // decode as a certificate fails the whole message.
            if (entry->GetTag() != 0x30)
                continue;
            CountedPtr<X509Certificate> certificate = CreateX509Certificate(entry->GetEncoding());
            if (!certificate || !m_certificates->Add(certificate, nullptr, true))
                return false;
        }
        position = 4;
    }
    m_crls.SetSize(0);
    if (position < count && body->GetChild(position)->GetTag() == 0xA1)
    {
        ASN1* crls = body->GetChild(position);
        if (!crls->EnsureDecoded(false))
            return false;
        for (std::int64_t i = 0; i < crls->GetChildCount(); ++i)
        {
            if (!m_crls.Add(crls->GetChild(i)->GetEncoding()))
                return false;
        }
        ++position;
    }
    if (position < count)
    {
        ASN1* signerInfos = body->GetChild(position);
        // An empty set or a signer that does not decode leaves the pointer null without failing
        // the message; VerifySignature then returns 17.
        if (signerInfos->GetChildCount() > 0)
            m_signerInfo = SignerInfo::FromNode(signerInfos);
    }
    m_hasSignedAttributes = m_signerInfo && m_signerInfo->GetSignedAttributeCount() > 0;
    return true;
}

bool SignedData::HashContent(IHashAlgorithm* hash, std::uint8_t expectedTag) const noexcept
{
    std::int64_t start = 0;
    std::int64_t length = 0;
    if (hash == nullptr || !m_contentInfo || !LocateContent(m_contentInfo->GetContent(), expectedTag, &start, &length))
        return false;
    hash->restart();
    // The offsets count from the start of the [0] element, so both headers stay out of the digest.
    // The result remains in the hash object for the caller to fetch.
    hash->finish(m_contentInfo->GetContent().GetData(), static_cast<std::uint64_t>(start),
                 static_cast<std::uint64_t>(length));
    return true;
}

std::int32_t SignedData::VerifySignature(const char* expectedContentType, const ByteArray* externalDigest) noexcept
{
    // Dropped first, so that a failed check does not leave the certificate of an earlier
    // successful one.
    m_signerCertificate.reset();
    HashAlgorithm::HashAlgorithmType type = HashAlgorithm::none;
    if (!m_signerInfo || !m_signerInfo->GetDigestType(&type))
        return 17;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    if (!hash)
        return 5;
    std::int64_t start = 0;
    std::int64_t length = 0;
    const bool found = m_contentInfo && LocateContent(m_contentInfo->GetContent(), 0, &start, &length);
    // With no content, no signed attributes and no digest from the caller there is nothing the
    // signature could be checked against. Signed attributes alone are enough to go on, but then
    // the best result is kDetachedContentUnchecked.
    if (!found && !m_hasSignedAttributes && externalDigest == nullptr)
        return 17;
    ByteArray contentDigest;
    // Content inside the message takes precedence: externalDigest is not looked at when it is
    // present.
    if (found)
    {
        ByteArray content;
        if (!content.SetView(m_contentInfo->GetContent(), start, length) || !hash->computeHash(content, contentDigest))
            return 12;
    }
    else if (externalDigest != nullptr)
    {
        contentDigest = *externalDigest;
    }
    const bool haveContentDigest = found || externalDigest != nullptr;
    // The same object may have just digested the content, so it is reset before it hashes what the
    // signature covers.
    hash->restart();

    ByteArray digest;
    if (!m_hasSignedAttributes)
    {
        ByteArray content;
        if (found)
        {
            hash->finish(m_contentInfo->GetContent().GetData(), static_cast<std::uint64_t>(start),
                         static_cast<std::uint64_t>(length));
            if (!hash->getHash(digest) || !content.SetView(m_contentInfo->GetContent(), start, length))
                return 12;
        }
        else
        {
            digest = contentDigest;
        }
        // Without the content only its digest is known, which signers over the message itself cannot use.
        return verifyWithCertificates(digest, found ? &content : nullptr, type);
    }

    ASN1* attribute = nullptr;
    std::int32_t status = m_signerInfo->FindSignedAttribute(kContentTypeAttributeOid, &attribute);
    if (status != 0)
        return status;
    // The values can be taken without a count check, because FindSignedAttribute returns 0 only
    // for an attribute with at least two children.
    ASN1* values = attribute->GetChild(1);
    if (values->GetChildCount() < 1 || values->GetChild(0)->GetTag() != 0x06)
        return 17;
    std::string contentType;
    if (!values->GetChild(0)->GetOidText(contentType))
        return 17;
    // A null expected type also ends here with 27, so a caller checking a message with signed
    // attributes has to name one.
    if (expectedContentType == nullptr || contentType != expectedContentType)
        return 27;
    // The signature covers the attributes and not the content, so this comparison is what ties the
    // content to it. Without it, a changed content would go unnoticed while the attributes still
    // verify.
    if (haveContentDigest)
    {
        status = m_signerInfo->FindSignedAttribute(kMessageDigestAttributeOid, &attribute);
        if (status != 0)
            return status;
        values = attribute->GetChild(1);
        if (values->GetChildCount() < 1 || values->GetChild(0)->GetTag() != 0x04)
            return 17;
        if (!values->GetChild(0)->ValueEquals(contentDigest))
            return 2;
    }
    ByteArray signedBytes;
    if (!m_signerInfo->GetSignedAttributesForHashing(signedBytes))
        return 17;
    hash->finish(signedBytes.GetData(), 0, static_cast<std::uint64_t>(signedBytes.GetLength()));
    if (!hash->getHash(digest))
        return 12;
    status = verifyWithCertificates(digest, &signedBytes, type);
    if (status == 0 && !haveContentDigest)
    {
        // The signer is known, but what it signed is not.
        return kDetachedContentUnchecked;
    }
    return status;
}

std::int32_t SignedData::verifyWithCertificates(const ByteArray& digest, const ByteArray* message,
                                                HashAlgorithm::HashAlgorithmType type) noexcept
{
    return FindVerifyingCertificate(m_signerInfo.get(), m_certificates.get(), digest, message, type, true,
                                    &m_signerCertificate);
}

std::int32_t SignedData::FindVerifyingCertificate(SignerInfo* signer, const X509CertificateCollection* certificates,
                                                  const ByteArray& digest, const ByteArray* message,
                                                  HashAlgorithm::HashAlgorithmType type, bool checkExponent,
                                                  CountedPtr<X509Certificate>* found) noexcept
{
    bool keyRefused = false;
    // The certificates are the sender's: as many may name the signer as the message holds, each with a key as
    // large as the verifier takes. The tries are weighed as a chain build's signature checks are.
    std::int64_t weight = 0;
    const ByteArray& signature = signer->GetEncryptedDigest();
    // Without certificates the loop does not run and the result is 29.
    for (std::int64_t i = 0; certificates != nullptr && i < certificates->GetSize(); ++i)
    {
        CountedPtr<X509Certificate> certificate = certificates->GetAt(i);
        // MatchesCertificate is false for a null certificate, so it must stay ahead of the key
        // length test. For a signature of 256 octets the limit is 32: a key of 32 octets is
        // skipped and one of 33 is tried.
        if (!signer->MatchesCertificate(certificate.get()) ||
            signature.GetLength() / 8 >= certificate->GetPublicKey().GetLength())
            continue;
        CountedPtr<AsymmetricSignatureDeformatter> deformatter;
        if (certificate->GetKeyKind() == X509Certificate::RSA)
        {
            CountedPtr<RSAImpl> key = certificate->GetRSAPublicKey();
            if (!key)
                continue;
            if (checkExponent && !key->IsExponentPlausible())
            {
                // Remembered rather than returned, since a later certificate for the same signer
                // may still verify.
                keyRefused = true;
                continue;
            }
            deformatter = createSignatureDeformatter(key);
        }
        else
        {
            deformatter = certificate->GetSignatureDeformatter();
        }
        if (!deformatter)
            continue;
        // Added before the check runs, so the certificate that would exceed the limit is not tried
        // and the search ends there. Certificates skipped above cost nothing.
        weight += SignatureCheckBudget::weightOf(*certificate);
        if (weight > SignatureCheckBudget::kMaxWeight)
            break;
        deformatter->SetHashAlgorithm(type);
        bool verified = false;
        if (signsMessageItself(deformatter->GetKind()))
        {
            // These signers hash what they sign themselves; with signed attributes the content is bound to the
            // signature only by the message digest attribute, and a digest whose collisions can be made at will
            // binds nothing. A signer naming such a digest is not taken either way.
            if (message != nullptr && type != HashAlgorithm::MD2 && type != HashAlgorithm::MD5)
                verified = deformatter->VerifyHash(*message, signature);
        }
        else
        {
            verified = deformatter->VerifyHash(digest, signature);
        }
        if (verified)
        {
            *found = certificate;
            return 0;
        }
    }
    // One refused key is enough for 58, even when other matching certificates were tried and did
    // not verify.
    return keyRefused ? 58 : 29;
}

std::int32_t SignedData::VerifyWithChain(FileTrustVerifier* trustContext, std::int64_t time, std::uint32_t flags,
                                         const char* expectedContentType, const ByteArray* externalDigest,
                                         const ChainPolicy* policy) noexcept
{
    const std::int32_t status = VerifySignature(expectedContentType, externalDigest);
    if (status != 0)
        return status;
    m_chain = MakeCounted<X509Chain>();
    if (!m_chain)
        return 12;
    m_chain->SetTrustContext(trustContext);
    m_chain->SetExtraCertificates(m_certificates.get());
    // Used only when the caller passes no policy; its kind is changed for time-stamp information
    // alone.
    ChainPolicy implied;
    if (expectedContentType != nullptr && std::string_view(expectedContentType) == kTimeStampTokenInfoOid)
        implied.kind = ChainPolicy::kTimeStamping;
    const std::int32_t result = m_chain->Build(m_signerCertificate, flags, time, policy != nullptr ? *policy : implied);
    m_chainTrusted = result == 0;
    return result;
}

}  // namespace corelib::CPKCS7
