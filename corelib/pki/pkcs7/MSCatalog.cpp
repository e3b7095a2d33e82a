/*
 * Unwraps a signed catalog and looks a hash up in its trust list. FromBytes goes through two
 * content layers, signed data outside and the trust list inside, and keeps the inner [0] element
 * as bytes. FindMember is static and takes such bytes back, so it parses the list anew on each
 * call before it compares the members.
 */
#include "corelib/pki/pkcs7/MSCatalog.h"

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/pkcs7/ContentInfo.h"
#include "corelib/pki/pkcs7/SignedData.h"

namespace corelib::CPKCS7
{

namespace
{

// 1.3.6.1.4.1.311.12.1.1 (catalog list) and 1.3.6.1.4.1.311.12.1.3 (catalog member, version 2).
constexpr std::uint8_t kCatalogList[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x01};
constexpr std::uint8_t kCatalogMemberV2[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x0C, 0x01, 0x03};

}  // namespace

CountedPtr<MSCatalog> MSCatalog::FromBytes(const ByteArray& contentInfo) noexcept
{
    CountedPtr<ContentInfo> outer = ContentInfo::FromBytes(contentInfo, false);
    if (!outer || outer->GetContentType() != kSignedDataOid)
        return {};
    CountedPtr<SignedData> signedData = SignedData::FromBytes(outer->GetContent(), false);
    if (!signedData || !signedData->GetContentInfo() || signedData->GetContentInfo()->GetContentType() != kTrustListOid)
        return {};
    CountedPtr<MSCatalog> catalog = MakeCounted<MSCatalog>();
    if (!catalog)
        return {};
    catalog->m_content = signedData->GetContentInfo()->GetContent();
    return catalog;
}

std::int32_t MSCatalog::FindMember(const ByteArray& content, HashAlgorithm::HashAlgorithmType type,
                                   const std::uint8_t* hash, std::uint64_t length, bool* found) noexcept
{
    if (hash == nullptr || found == nullptr)
        return 18;
    // The hash must be 20 octets for SHA-1 or 32 for SHA-256.
    if ((type != HashAlgorithm::SHA1 && type != HashAlgorithm::SHA256) || length != hashSizeOf(type))
        return 21;
    // Parsed deep, since the checks below go down several levels without calling EnsureDecoded.
    CountedPtr<ASN1> wrapper = ASN1::Parse(content, true);
    if (!wrapper || wrapper->GetChildCount() != 1)
        return 25;
    ASN1* list = wrapper->GetChild(0);
    // Fields are taken by position: the usage at 0, the member algorithm at 3 and the members at
    // 4.
    if (list->GetChildCount() < 5)
        return 27;
    ASN1* usage = list->GetChild(0);
    if (usage->GetTag() != 0x30 || usage->GetChildCount() != 1 || usage->GetChild(0)->GetTag() != 0x06 ||
        !usage->GetChild(0)->ValueEquals(sizeof kCatalogList, kCatalogList))
        return 27;
    ASN1* algorithm = list->GetChild(3);
    if (algorithm->GetChildCount() < 1 || algorithm->GetChild(0)->GetTag() != 0x06 ||
        !algorithm->GetChild(0)->ValueEquals(sizeof kCatalogMemberV2, kCatalogMemberV2))
        return 27;
    ASN1* members = list->GetChild(4);
    for (std::int64_t i = 0; i < members->GetChildCount(); ++i)
    {
        ASN1* member = members->GetChild(i);
        // The scan stops at the first match, so a member without children gives 27 only when it
        // comes before one.
        if (member->GetChildCount() < 1)
            return 27;
        if (member->GetChild(0)->ValueEquals(static_cast<std::int64_t>(length), hash))
        {
            *found = true;
            return 0;
        }
    }
    // No match is also 0, so the caller must clear the flag beforehand to tell the two results
    // apart.
    return 0;
}

}  // namespace corelib::CPKCS7
