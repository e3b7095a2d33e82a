/*
 * Extracts the digest algorithm and the digest from a signature's indirect data. read() walks the
 * parsed content and keeps the parsed trees as members, because the algorithm is a bare pointer
 * into one of them. digestType() then maps that node's OID to a hash type, so read() has to
 * succeed first.
 */
#include "corelib/pki/authenticode/IndirectDataContent.h"

#include <string>

#include "corelib/pki/hash/HashOids.h"

namespace corelib
{

bool IndirectDataContent::read(CPKCS7::SignedData* signature) noexcept
{
    // Cleared first, so that after a failed read digestType() returns 25 instead of following a
    // pointer into a replaced tree.
    m_algorithm = nullptr;
    CountedPtr<CPKCS7::ContentInfo> info;
    if (signature != nullptr)
        info = signature->GetContentInfo();
    if (!info || info->GetContentType() != kIndirectDataOid)
        return false;
    m_root = ASN1::Parse(info->GetContent(), true);
    if (!m_root || m_root->GetChildCount() < 1)
        return false;
    ASN1* content = m_root->GetChild(0);
    if (content->GetTag() == 0x04 || content->GetTag() == 0x24)
    {
        // Carried as octets: the structure is read from their value.
        ASN1* octets = content;
        if (content->GetTag() == 0x24)
        {
            // A constructed string is accepted only with a single piece; several pieces are not
            // joined.
            if (content->GetChildCount() != 1)
                return false;
            octets = content->GetChild(0);
        }
        m_reparsed = ASN1::Parse(octets->GetValue(), true);
        if (!m_reparsed)
            return false;
        content = m_reparsed.get();
    }
    if (content->GetChildCount() < 2)
        return false;
    ASN1* digestInfo = content->GetChild(1);
    if (digestInfo->GetChildCount() < 2 || !digestInfo->GetChild(0)->IsValid() || !digestInfo->GetChild(1)->IsValid())
        return false;
    m_algorithm = digestInfo->GetChild(0);
    m_digest = digestInfo->GetChild(1)->GetValue();
    return true;
}

std::int32_t IndirectDataContent::digestType(HashAlgorithm::HashAlgorithmType* type) const noexcept
{
    std::string text;
    if (m_algorithm == nullptr || m_algorithm->GetChildCount() < 1 || !m_algorithm->GetChild(0)->GetOidText(text))
        return 25;
    return hashTypeFromOid(text.c_str(), type) ? 0 : 5;
}

}  // namespace corelib
