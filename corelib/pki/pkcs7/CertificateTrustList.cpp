#include "corelib/pki/pkcs7/CertificateTrustList.h"

#include <string>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/hash/HashOids.h"

namespace corelib
{

namespace
{

constexpr const char* kAnyLengthIdentifiers = "1.3.6.1.4.1.311.10.11.15";

bool isTime(ASN1* element) noexcept
{
    return element->GetTag() == 0x17 || element->GetTag() == 0x18;
}

}  // namespace

CountedPtr<CertificateTrustList> CertificateTrustList::FromBytes(const ByteArray& bytes) noexcept
{
    CountedPtr<CertificateTrustList> list = MakeCounted<CertificateTrustList>();
    if (!list || !list->Decode(bytes))
        return {};
    return list;
}

bool CertificateTrustList::Decode(const ByteArray& bytes) noexcept
{
    CountedPtr<ASN1> wrapper = ASN1::Parse(bytes, true);
    if (!wrapper || wrapper->GetTag() != 0xA0 || wrapper->GetChildCount() != 1)
        return false;
    ASN1* r = wrapper->GetChild(0);
    CountedPtr<ASN1> inner;
    ASN1* list = nullptr;
    if (r->GetTag() == 0x04)
    {
        inner = ASN1::Parse(r->GetValue(), true);
        list = inner.get();
    }
    else if (r->GetTag() == 0x30)
    {
        list = r;
    }
    if (list == nullptr || list->GetTag() != 0x30)
        return false;
    const std::int64_t count = list->GetChildCount();
    if (count < 3)
        return false;
    std::int64_t p = list->GetChild(0)->GetTag() == 0x02 ? 1 : 0;
    ASN1* usages = list->GetChild(p);
    if (usages->GetTag() != 0x30)
        return false;
    m_usageCount = usages->GetChildCount();
    if (m_usageCount > 0 && (usages->GetChild(0)->GetTag() != 0x06 || !usages->GetChild(0)->GetOidText(m_firstUsage)))
        return false;
    ++p;
    if (p < count && list->GetChild(p)->GetTag() == 0x04)
        ++p;
    if (p >= count)
        return false;
    if (list->GetChild(p)->GetTag() == 0x02)
    {
        ++p;
        if (p >= count)
            return false;
    }
    if (!isTime(list->GetChild(p)))
        return false;
    std::int64_t d = p + 1;
    if (d >= count)
        return false;
    if (isTime(list->GetChild(d)))
    {
        d = p + 2;
        if (d >= count)
            return false;
    }
    ASN1* algorithm = list->GetChild(d);
    const std::int64_t parts = algorithm->GetChildCount();
    std::string oid;
    if (algorithm->GetTag() != 0x30 || parts < 1 || parts > 2 || algorithm->GetChild(0)->GetTag() != 0x06 ||
        !algorithm->GetChild(0)->GetOidText(oid))
        return false;
    if (oid == kAnyLengthIdentifiers)
        m_hashType = HashAlgorithm::none;
    else if (!hashTypeFromOid(oid.c_str(), &m_hashType))
        return false;
    m_subjectAlgorithm.swap(oid);

    const std::int64_t g = d + 1;
    if (g >= count)
        return true;
    ASN1* subjects = list->GetChild(g);
    if (subjects->GetTag() != 0x30)
        return subjects->GetTag() == 0xA0 && g == count - 1;
    const auto required = static_cast<std::uint64_t>(hashSizeOf(m_hashType));
    for (std::int64_t i = 0; i < subjects->GetChildCount(); ++i)
    {
        ASN1* subject = subjects->GetChild(i);
        if (subject->GetTag() != 0x30 || subject->GetChildCount() < 1)
            return false;
        ASN1* identifier = subject->GetChild(0);
        if (identifier->GetTag() != 0x04 ||
            (m_hashType != HashAlgorithm::none && identifier->GetContentSize() != required))
            return false;
        if (!m_identifiers.Add(identifier->GetValue()))
            return false;
    }
    if (g + 1 < count)
        return list->GetChild(g + 1)->GetTag() == 0xA0 && g + 1 == count - 1;
    return true;
}

}  // namespace corelib
