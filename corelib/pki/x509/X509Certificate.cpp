/*
 * Turns a DER or PEM certificate into an object and answers what a path check asks of it: names,
 * validity, key, hashes, issuer match and signature. Decode fills the fields and has to succeed
 * before the other methods give useful answers. A signature check starts from the issuer's key,
 * wrapped by GetSignatureDeformatter, and ends in the child's IsSignedWith, which supplies the
 * algorithm, the signature value and either the signed bytes or their digest. Name texts, the TBS
 * hash and the RSA key are worked out on demand and cached under one spin lock.
 */
#include "corelib/pki/x509/X509Certificate.h"

#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "corelib/pki/ecc/ECCDSA.h"
#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"
#include "corelib/pki/x509/Base64Text.h"
#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"

namespace corelib
{

namespace
{

// The content octets of an object identifier, without tag and length, so that a node's raw value
// can be compared without building dotted text.
struct OidOctets
{
    std::uint8_t length;
    std::uint8_t octets[9];
};

constexpr OidOctets kEcPublicKey = {7, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01}};
constexpr OidOctets kEd25519 = {3, {0x2B, 0x65, 0x70}};
constexpr OidOctets kEd448 = {3, {0x2B, 0x65, 0x71}};
// The row index is stored in m_mlDsaSet and passed to createMlDsaAlgorithm, so the order of the
// rows matters.
constexpr OidOctets kMlDsa[] = {
    {9, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x11}},
    {9, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x12}},
    {9, {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, 0x13}},
};
// The row index plus one is stored in m_curve, giving P-256 = 1, P-384 = 2 and P-521 = 3.
// Reordering the rows would change the curve a key is imported on, and a new row also needs the
// loop bound in Decode raised.
constexpr OidOctets kCurves[] = {
    {8, {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07}},  // P-256
    {5, {0x2B, 0x81, 0x04, 0x00, 0x22}},                    // P-384
    {5, {0x2B, 0x81, 0x04, 0x00, 0x23}},                    // P-521
};

bool oidIs(const ASN1* node, const OidOctets& oid) noexcept
{
    return node->ValueEquals(oid.length, oid.octets);
}

// Signature identifiers whose verifiers take the signed bytes themselves, not a digest of them.
bool oidSignsMessageItself(const std::string& oid) noexcept
{
    return oid == "1.3.101.112" || oid == "1.3.101.113" || oid == "2.16.840.1.101.3.4.3.17" ||
           oid == "2.16.840.1.101.3.4.3.18" || oid == "2.16.840.1.101.3.4.3.19";
}

// The signature identifiers whose signature value the verifiers take as it stands.
constexpr const char* kPlainSignatureOids[] = {
    "1.2.840.113549.1.1.2",
    "1.2.840.113549.1.1.4",
    "1.2.840.113549.1.1.5",
    "1.3.14.3.2.29",
    "1.2.840.113549.1.1.14",
    "1.2.840.113549.1.1.11",
    "1.2.840.113549.1.1.12",
    "1.2.840.113549.1.1.13",
    "1.2.840.113549.1.1.10",
    "1.2.840.10045.4.3.2",
    "1.2.840.10045.4.3.3",
    "1.2.840.10045.4.3.4",
    "2.16.840.1.101.3.4.3.9",
    "2.16.840.1.101.3.4.3.10",
    "2.16.840.1.101.3.4.3.11",
    "2.16.840.1.101.3.4.3.12",
    "2.16.840.1.101.3.4.3.13",
    "2.16.840.1.101.3.4.3.14",
    "2.16.840.1.101.3.4.3.15",
    "2.16.840.1.101.3.4.3.16",
    "1.3.101.112",
    "1.3.101.113",
    "2.16.840.1.101.3.4.3.17",
    "2.16.840.1.101.3.4.3.18",
    "2.16.840.1.101.3.4.3.19",
};

// Takes the text between the first begin marker and the first end marker, so further certificates
// in the same input are ignored. The search is bounded by the input's length and needs no
// terminating NUL.
bool decodePem(const ByteArray& input, ByteArray& der) noexcept
{
    static constexpr char kBegin[] = "-----BEGIN CERTIFICATE-----";
    static constexpr char kEnd[] = "-----END CERTIFICATE-----";
    const auto length = static_cast<std::size_t>(input.GetLength());
    const char* text = reinterpret_cast<const char*>(input.GetData());
    const char* end = text + length;
    auto find = [&](const char* marker, std::size_t markerLength) -> const char* {
        for (const char* at = text; at + markerLength <= end; ++at)
        {
            if (std::memcmp(at, marker, markerLength) == 0)
                return at;
        }
        return nullptr;
    };
    const char* begin = find(kBegin, sizeof kBegin - 1);
    const char* finish = find(kEnd, sizeof kEnd - 1);
    if (begin == nullptr || finish == nullptr)
        return false;
    // The base64 text starts after the marker and the one line break that ends its line.
    const char* start = begin + sizeof kBegin;
    // The marker has 27 characters and sizeof counts its NUL as well, so start lies 28 characters
    // on, past the line break. Without this test, an end marker placed before start would make the
    // subtraction below wrap to a huge unsigned length.
    if (start >= finish)
        return false;
    return base64Decode(start, static_cast<std::uint64_t>(finish - start), der);
}

}  // namespace

X509Certificate::~X509Certificate()
{
    // The certificate owns both cached texts. One that was never asked for is null, which free
    // ignores.
    std::free(m_issuerText);
    std::free(m_subjectText);
}

// Reads the TBS fields by position and stores each one as it goes, so a false return leaves the
// object partly filled. The encodings are stored last: after a failed first decode GetCertHash and
// GetTbsHash find them empty and return false.
bool X509Certificate::Decode(const ByteArray& bytes) noexcept
{
    if (bytes.IsEmpty())
        return false;
    CountedPtr<ASN1> root = ASN1::Parse(bytes, false);
    if (!root || root->GetTag() != 0x30 || root->GetChildCount() < 1)
        return false;
    ASN1* tbs = root->GetChild(0);
    if (tbs->GetTag() != 0x30 || tbs->GetChildCount() < 1)
        return false;
    const std::int64_t count = tbs->GetChildCount();
    // Gives null past the last child, so a truncated certificate meets a null check instead of an
    // index out of range.
    auto element = [&](std::int64_t index) -> ASN1* { return index < count ? tbs->GetChild(index) : nullptr; };

    // Index of the serial number, from which the later fields are counted: 1 when the optional [0]
    // version is present, 0 when it is not.
    std::int64_t v = 0;
    m_version = 1;
    ASN1* version = element(0);
    if (version->GetTag() == 0xA0 && version->GetChildCount() > 0 && version->GetChild(0)->GetValueLength() > 0)
    {
        // The encoded version counts from zero, so an octet of 2 means version 3.
        m_version = 1 + version->GetChild(0)->GetValue().GetAt(0);
        v = 1;
    }
    ASN1* serial = element(v);
    if (serial == nullptr || serial->GetTag() != 0x02)
        return false;
    m_serialNumber = serial->GetValue();

    ASN1* issuer = element(v + 2);
    if (issuer != nullptr && issuer->GetTag() == 0x30)
    {
        if (!issuer->EnsureDecoded(true) || !m_issuer.CopyFrom(*issuer) || !m_issuer.IsValid())
            return false;
    }
    ASN1* validity = element(v + 3);
    if (validity == nullptr || validity->GetTag() != 0x30 || validity->GetChildCount() < 2 ||
        !validity->GetChild(0)->GetTime(&m_notBefore) || !validity->GetChild(1)->GetTime(&m_notAfter))
        return false;
    ASN1* subject = element(v + 4);
    if (subject != nullptr && subject->GetTag() == 0x30)
    {
        if (!subject->EnsureDecoded(true) || !m_subject.CopyFrom(*subject) || !m_subject.IsValid())
            return false;
    }

    ASN1* keyInfo = element(v + 5);
    if (keyInfo == nullptr || keyInfo->GetTag() != 0x30 || keyInfo->GetChildCount() < 2)
        return false;
    m_subjectPublicKeyInfo = keyInfo->GetEncoding();
    ASN1* algorithm = keyInfo->GetChild(0);
    if (algorithm->GetTag() != 0x30 || algorithm->GetChildCount() < 1 || algorithm->GetChild(0)->GetTag() != 0x06)
        return false;
    ASN1* keyOid = algorithm->GetChild(0);
    if (oidIs(keyOid, kEcPublicKey))
    {
        m_keyKind = ECC;
        // The curve must be given by its object identifier; a key with explicit curve parameters
        // fails the decode.
        if (algorithm->GetChildCount() < 2 || algorithm->GetChild(1)->GetTag() != 0x06)
            return false;
        for (std::int32_t i = 0; i < 3; ++i)
        {
            if (oidIs(algorithm->GetChild(1), kCurves[i]))
                m_curve = i + 1;
        }
    }
    else if (oidIs(keyOid, kEd25519))
        m_keyKind = Ed25519;
    else if (oidIs(keyOid, kEd448))
        m_keyKind = Ed448;
    else
    {
        for (std::uint32_t set = 0; set < 3; ++set)
        {
            if (oidIs(keyOid, kMlDsa[set]))
            {
                m_keyKind = MLDSA;
                m_mlDsaSet = set;
            }
        }
    }
    if (algorithm->GetChildCount() > 1)
        m_publicKeyParameters = algorithm->GetChild(1)->GetEncoding();
    ASN1* key = keyInfo->GetChild(1);
    if (key->GetTag() != 0x03 || key->GetValueLength() == 0)
        return false;
    // The first octet of a BIT STRING value counts unused bits and is not part of the key. A
    // 66-octet value thus gives the 65 octets of an uncompressed P-256 point.
    if (!m_publicKey.SetView(key->GetValue(), 1, key->GetValueLength() - 1))
        return false;

    // More than two children also guarantees the algorithm at index 1 that is read below, and a
    // non-empty value keeps the length of the signature view from becoming -1.
    if (root->GetChildCount() <= 2 || root->GetChild(2)->GetValueLength() == 0)
        return false;
    ASN1* signature = root->GetChild(2);
    if (!m_signatureValue.SetView(signature->GetValue(), 1, signature->GetValueLength() - 1))
        return false;
    m_signatureAlgorithm = MakeCounted<AlgorithmIdentifier>();
    if (!m_signatureAlgorithm || !root->GetChild(1)->EnsureDecoded(true) ||
        !m_signatureAlgorithm->decode(root->GetChild(1)))
        return false;
    ASN1* innerAlgorithm = element(v + 1);
    // The signature algorithm is stated twice, and only the copy inside the TBS part is covered by
    // the signature. A difference does not fail the decode, but IsSignedWith then refuses the
    // certificate.
    m_signatureAlgorithmsMatch =
        innerAlgorithm != nullptr && innerAlgorithm->GetEncoding().Equals(root->GetChild(1)->GetEncoding());

    // The optional fields after the key come in tag order, and j moves on only past those present.
    // With v = 1 the extensions are at index 7 without unique identifiers and at index 9 with
    // both.
    std::int64_t j = v + 6;
    if (element(j) != nullptr && element(j)->GetTag() == 0x81)
        m_issuerUniqueId = element(j++)->GetValue();
    if (element(j) != nullptr && element(j)->GetTag() == 0x82)
        m_subjectUniqueId = element(j++)->GetValue();
    ASN1* extensions = element(j);
    if (extensions != nullptr && extensions->GetTag() == 0xA3 && extensions->GetChildCount() == 1)
    {
        if (!extensions->EnsureDecoded(true))
            return false;
        m_extensions = X509ExtensionCollection::Create(extensions->GetChild(0));
        if (!m_extensions)
            return false;
    }
    m_encoded = bytes;
    m_tbsEncoded = tbs->GetEncoding();
    return true;
}

// Both bounds are inclusive, so a time equal to m_notAfter still counts as valid.
bool X509Certificate::IsTimeValid(std::int64_t time) const noexcept
{
    return m_notBefore <= time && time <= m_notAfter;
}

// Compares encodings octet by octet, so names that differ only in letter case or string type count
// as different.
bool X509Certificate::IsIssuerEqualSubject() noexcept
{
    return m_issuer.GetEncoding().Equals(m_subject.GetEncoding());
}

// Waits with 1, 2, 4, 8 and then 16 pauses, and yields the thread on each pass after that. The
// lock is not recursive: code holding it must not call another method that takes it, such as
// GetTbsHash or GetRSAPublicKey, or it waits for itself forever.
void X509Certificate::lock() noexcept
{
    std::uint32_t pauses = 1;
    // Acquire pairs with the release in unlock, so the next holder sees the cached values written
    // by the previous one.
    while ((m_lock.fetch_or(1, std::memory_order_acquire) & 1) != 0)
    {
        // Waiting on a plain load avoids a write to the shared word on each pass; the fetch_or
        // above is retried once the lock looks free.
        do
        {
            if (pauses > 16)
            {
                std::this_thread::yield();
            }
            else
            {
                for (std::uint32_t i = 0; i < pauses; ++i)
                {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                pauses *= 2;
            }
        } while (m_lock.load(std::memory_order_relaxed) == 1);
    }
}

void X509Certificate::unlock() noexcept
{
    m_lock.fetch_and(~1u, std::memory_order_release);
}

// Formats the name on the first successful call and returns the same pointer from then on. The
// text belongs to the certificate: callers must not free it or use it after the certificate is
// gone. A failed format returns null and is not remembered, so the next call tries again.
const wchar_t* X509Certificate::nameText(ASN1& name, wchar_t*& cache) noexcept
{
    lock();
    if (cache == nullptr)
    {
        wchar_t* text = nullptr;
        if (FormatNameW(&name, &text, false))
            cache = text;
    }
    const wchar_t* result = cache;
    unlock();
    return result;
}

const wchar_t* X509Certificate::GetIssuerText() noexcept
{
    return nameText(m_issuer, m_issuerText);
}

const wchar_t* X509Certificate::GetSubjectText() noexcept
{
    return nameText(m_subject, m_subjectText);
}

bool X509Certificate::GetCertHash(HashAlgorithm::HashAlgorithmType type, ByteArray& out) const noexcept
{
    if (m_encoded.IsEmpty())
        return false;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(type);
    return hash && hash->computeHash(m_encoded, out);
}

// Covers the key octets alone, without the algorithm identifier or the unused-bits octet, so the
// result differs from a hash of m_subjectPublicKeyInfo.
bool X509Certificate::GetPublicKeyHash(ByteArray& out) const noexcept
{
    if (m_publicKey.IsEmpty())
        return false;
    CountedPtr<HashAlgorithm> hash = createHashAlgorithm(HashAlgorithm::MD5);
    return hash && hash->computeHash(m_publicKey, out);
}

// Hashes the signed part with the hash named by the certificate's own signature algorithm. Only a
// success is cached; after a failure the next call computes again.
bool X509Certificate::GetTbsHash(ByteArray& out) noexcept
{
    lock();
    bool result = false;
    if (!m_tbsHash.IsEmpty())
    {
        out = m_tbsHash;
        result = true;
    }
    else if (m_signatureAlgorithm && !m_tbsEncoded.IsEmpty())
    {
        CountedPtr<HashAlgorithm> hash = createHashAlgorithm(m_signatureAlgorithm->hashType());
        ByteArray digest;
        if (hash && hash->computeHash(m_tbsEncoded, digest))
        {
            m_tbsHash = digest;
            out = digest;
            result = true;
        }
    }
    unlock();
    return result;
}

// Hands out the signature in the layout the verifiers take. An identifier that is neither in the
// plain list nor DSA returns false, so a new algorithm must be added to the list before
// IsSignedWith can accept it.
bool X509Certificate::GetSignatureValue(ByteArray& out) noexcept
{
    if (m_signatureValue.IsEmpty() || !m_signatureAlgorithm)
        return false;
    const std::string& oid = m_signatureAlgorithm->oid();
    for (const char* plain : kPlainSignatureOids)
    {
        if (oid == plain)
        {
            out = m_signatureValue;
            return true;
        }
    }
    if (oid != "1.2.840.10040.4.3")
        return false;
    // DSA: r and s right-aligned in 20 octets each.
    CountedPtr<ASN1> pair = ASN1::Parse(m_signatureValue, true);
    if (!pair || pair->GetChildCount() != 2)
        return false;
    ByteArray converted;
    if (!converted.SetSize(40))
        return false;
    std::memset(converted.GetData(), 0, 40);
    for (int half = 0; half < 2; ++half)
    {
        const ByteArray& value = pair->GetChild(half)->GetValue();
        // A 21-octet integer with a leading zero sign octet loses that octet, while a 19-octet one
        // is copied to offset 1 of its half behind a zero.
        const std::int64_t used = value.GetLength() < 20 ? value.GetLength() : 20;
        if (used > 0)
            std::memcpy(converted.GetData() + half * 20 + (20 - used), value.GetData() + (value.GetLength() - used),
                        static_cast<std::size_t>(used));
    }
    out = converted;
    return true;
}

CountedPtr<RSAImpl> X509Certificate::GetRSAPublicKey() noexcept
{
    lock();
    if (!m_rsaKeyRead)
    {
        m_rsaKey = readRSAPublicKey();
        // Set even when reading failed, so a malformed key is parsed once and later calls return
        // the same empty pointer.
        m_rsaKeyRead = true;
    }
    CountedPtr<RSAImpl> key = m_rsaKey;
    unlock();
    return key;
}

CountedPtr<RSAImpl> X509Certificate::readRSAPublicKey() const noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(m_publicKey, true);
    if (!root || root->GetChildCount() < 2 || root->GetChild(0)->GetTag() != 0x02 ||
        root->GetChild(1)->GetTag() != 0x02)
        return {};
    ByteArray modulus = root->GetChild(0)->GetValue();
    // DER puts a zero octet before a modulus whose top bit is set. Dropping it keeps the key size
    // right: 257 octets become 256, which gives 2048 bits and not 2056.
    if (!modulus.IsEmpty() && modulus.GetAt(0) == 0 && !modulus.SetView(modulus, 1, modulus.GetLength() - 1))
        return {};
    CountedPtr<RSAImpl> key = createRsaAlgorithm();
    // The length limit is tested before the size in bits is narrowed to 32 bits.
    if (!key || modulus.GetLength() > RSAImpl::kMaximumKeyBits / 8 ||
        !key->PrepareKeySize(static_cast<std::int32_t>(8 * modulus.GetLength())) ||
        !key->ImportParameters(modulus, root->GetChild(1)->GetValue()))
        return {};
    return key;
}

CountedPtr<Ed25519Algorithm> X509Certificate::GetEd25519PublicKey() noexcept
{
    CountedPtr<Ed25519Algorithm> key = MakeCounted<Ed25519Algorithm>();
    // The size is passed in octets here, whereas PrepareKeySize for RSA takes bits.
    if (!key || !key->IsLegalKeySize(static_cast<std::int32_t>(m_publicKey.GetLength())) ||
        !key->ImportKey(m_publicKey))
        return {};
    return key;
}

CountedPtr<Ed448Algorithm> X509Certificate::GetEd448PublicKey() noexcept
{
    CountedPtr<Ed448Algorithm> key = MakeCounted<Ed448Algorithm>();
    if (!key || !key->IsLegalKeySize(static_cast<std::int32_t>(m_publicKey.GetLength())) ||
        !key->ImportKey(m_publicKey))
        return {};
    return key;
}

CountedPtr<MLDSAAlgorithm> X509Certificate::GetMLDSAPublicKey() noexcept
{
    // The set comes from the key's own identifier: a hierarchy may mix sets (an ML-DSA-87 root above
    // ML-DSA-65 authorities), so the identifier of the signature over the certificate says nothing about it.
    if (m_keyKind != MLDSA)
        return {};
    CountedPtr<MLDSAAlgorithm> key = createMlDsaAlgorithm(m_mlDsaSet);
    if (!key || !key->ImportKey(m_publicKey))
        return {};
    return key;
}

// Builds a new deformatter on each call from the certificate's own public key. If the key cannot
// be read, an empty pointer is passed on, and callers have to test the result before use, as
// IsSignedBy does.
CountedPtr<AsymmetricSignatureDeformatter> X509Certificate::GetSignatureDeformatter() noexcept
{
    CountedPtr<AsymmetricAlgorithm> key;
    switch (m_keyKind)
    {
    case AlgorithmKind::RSA:
        key = GetRSAPublicKey();
        break;
    case AlgorithmKind::ECC: {
        CountedPtr<ECCDSA> ec = createEccAlgorithm(static_cast<std::uint32_t>(m_curve));
        if (ec && ec->IsReady() && ec->ImportPublicKey(m_publicKey))
            key = ec;
        break;
    }
    case AlgorithmKind::Ed25519:
        key = GetEd25519PublicKey();
        break;
    case AlgorithmKind::Ed448:
        key = GetEd448PublicKey();
        break;
    case AlgorithmKind::MLDSA:
        key = GetMLDSAPublicKey();
        break;
    default:
        break;
    }
    return createSignatureDeformatter(std::move(key));
}

// Checks the signature alone; names, validity and extensions are separate questions. To test many
// children against one issuer, a caller can keep one deformatter and use IsSignedWith.
bool X509Certificate::IsSignedBy(X509Certificate* issuer) noexcept
{
    if (issuer == nullptr)
        return false;
    CountedPtr<AsymmetricSignatureDeformatter> deformatter = issuer->GetSignatureDeformatter();
    return deformatter && IsSignedWith(deformatter.get());
}

bool X509Certificate::IsSignedWith(AsymmetricSignatureDeformatter* deformatter) noexcept
{
    if (deformatter == nullptr || !m_signatureAlgorithm || !m_signatureAlgorithmsMatch)
        return false;
    deformatter->SetHashAlgorithm(m_signatureAlgorithm->hashType());
    // Set every time, also when empty: a deformatter checked with PSS before must not keep its parameters.
    deformatter->SetPssParameters(m_signatureAlgorithm->pssParams());
    ByteArray signature;
    if (!GetSignatureValue(signature))
        return false;
    // For these schemes VerifyHash receives the whole TBS encoding in the place of a digest.
    if (oidSignsMessageItself(m_signatureAlgorithm->oid()))
        return deformatter->VerifyHash(m_tbsEncoded, signature);
    ByteArray digest;
    return GetTbsHash(digest) && deformatter->VerifyHash(digest, signature);
}

// Both outputs are cleared first, so an empty one means the certificate gave no identifier. False
// is kept for an extension that is present but cannot be turned into its typed form, and
// MatchIssuer then gives up on the pair.
bool X509Certificate::keyIdentifiers(ByteArray& authority, ByteArray& subject) const noexcept
{
    authority.Clear();
    subject.Clear();
    if (!m_extensions)
        return true;
    CountedPtr<X509Extension> aki = m_extensions->Find(AuthorityKeyIdentifierExtension::kOid);
    if (aki)
    {
        CountedPtr<AuthorityKeyIdentifierExtension> typed =
            X509Extension::MakeTyped<AuthorityKeyIdentifierExtension>(*aki);
        if (!typed)
            return false;
        typed->GetKeyIdentifier(authority);
    }
    CountedPtr<X509Extension> ski = m_extensions->Find(SubjectKeyIdentifierExtension::kOid);
    if (ski)
    {
        CountedPtr<SubjectKeyIdentifierExtension> typed = X509Extension::MakeTyped<SubjectKeyIdentifierExtension>(*ski);
        if (!typed)
            return false;
        typed->GetKeyIdentifier(subject);
    }
    return true;
}

IssuerMatch X509Certificate::MatchIssuer(X509Certificate* child, X509Certificate* candidate, bool verify) noexcept
{
    if (child == nullptr || candidate == nullptr)
        return {};
    ByteArray childAki;
    ByteArray ignored;
    ByteArray candidateSki;
    if (!child->keyIdentifiers(childAki, ignored) || !candidate->keyIdentifiers(ignored, candidateSki))
        return {};
    // A certificate held against itself needs an equal subject identifier once it names an
    // authority identifier, so a missing one is a mismatch. Between two different certificates,
    // the later test lets a missing identifier pass.
    if (child == candidate && !childAki.IsEmpty() && !childAki.Equals(candidateSki))
        return {};
    // Key identifiers narrow the choice among same-name authorities; they never stand in for the name, or a
    // certificate of one authority's key issued under another name would answer for it.
    if (!child->GetIssuerEncoding().Equals(candidate->GetSubjectEncoding()))
        return {};
    if (!childAki.IsEmpty() && !candidateSki.IsEmpty() && !childAki.Equals(candidateSki))
        return {};
    if (verify && child->IsSignedBy(candidate))
        return {true, 0};
    // 8 covers both a signature that was not checked and one that failed, so a match alone does
    // not show that the candidate signed the child; only 0 does.
    return {true, 8};
}

bool X509Certificate::IsSelfIssued() noexcept
{
    std::int32_t known = m_selfIssued.load(std::memory_order_relaxed);
    // -1 means not worked out yet. Relaxed ordering is enough, as the flag guards no other data
    // and threads racing here store the same answer. The signature is not checked, so the result
    // speaks of names and key identifiers only.
    if (known == -1)
    {
        known = MatchIssuer(this, this, false).matched ? 1 : 0;
        m_selfIssued.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

// Returns 3 without criteria, 2 for a match and 1 for none. Kind 1 compares whole encodings, kind
// 2 wants an exact name match and kind 3 also accepts a name with more in it. The data must be a
// SubjectNameList for kind 1 and a NameMatchList otherwise, since the casts check nothing.
std::int32_t X509Certificate::MatchSubject(const SubjectCriteria* criteria) noexcept
{
    if (criteria == nullptr || criteria->data == nullptr)
        return 3;
    if (criteria->kind == 1)
    {
        const auto* list = static_cast<const SubjectNameList*>(criteria->data);
        const ByteArray& subject = GetSubjectEncoding();
        for (std::uint32_t i = 0; i < list->count; ++i)
        {
            if (list->entries != nullptr &&
                subject.EqualsBytes(static_cast<std::int64_t>(list->entries[i].length), list->entries[i].bytes))
                return 2;
        }
        return 1;
    }
    const std::int32_t result = MatchName(&m_subject, static_cast<const NameMatchList*>(criteria->data));
    if (criteria->kind == 2)
        return result == NameMatchExact ? 2 : 1;
    if (criteria->kind == 3)
        return result == NameMatchExact || result == NameMatchWithMore ? 2 : 1;
    return 1;
}

// Changes only the decoded collection, which is created if the certificate had none. The stored
// encodings stay as they were, so hashes and signature checks still cover the original bytes.
bool X509Certificate::SetExtendedKeyUsage(const CountedPtr<X509Extension>& extension) noexcept
{
    if (!m_extensions)
    {
        m_extensions = MakeCounted<X509ExtensionCollection>();
        if (!m_extensions)
            return false;
    }
    return m_extensions->SetExtension("2.5.29.37", extension);
}

// A missing certificate gives -2, even when both are missing, so two nulls do not compare as
// equal.
std::int32_t X509Certificate::Compare(const X509Certificate* first, const X509Certificate* second) noexcept
{
    if (first == nullptr || second == nullptr)
        return -2;
    return CompareByteArrays(&first->m_encoded, &second->m_encoded);
}

// A serial number is unique only within one issuer, so both have to agree.
bool X509Certificate::HasSameIssuerAndSerial(X509Certificate* other) noexcept
{
    return other != nullptr && m_serialNumber.Equals(other->m_serialNumber) &&
           GetIssuerEncoding().Equals(other->GetIssuerEncoding());
}

CountedPtr<X509Certificate> CreateX509Certificate(const ByteArray& bytes) noexcept
{
    CountedPtr<X509Certificate> certificate = MakeCounted<X509Certificate>();
    if (!certificate)
        return {};
    // DER starts with the SEQUENCE tag 0x30, so a leading '-' (0x2D) marks PEM. PEM with other
    // text before its marker is handed to Decode as if it were DER.
    if (!bytes.IsEmpty() && bytes.GetAt(0) == '-')
    {
        ByteArray der;
        if (!decodePem(bytes, der) || !certificate->Decode(der))
            return {};
        return certificate;
    }
    if (!certificate->Decode(bytes))
        return {};
    return certificate;
}

}  // namespace corelib
