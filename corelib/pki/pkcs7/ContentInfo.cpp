/*
 * Reads the outer SEQUENCE of a PKCS#7 message and finds the payload inside its [0] wrapper.
 * FromBytes parses a buffer and passes the root to FromNode, which checks the shape, keeps the
 * type as dotted text and keeps the content as a whole encoded element. LocateContent works on
 * such an element later and gives offsets into it, so a caller can hash the payload where it lies.
 */
#include "corelib/pki/pkcs7/ContentInfo.h"

#include "corelib/pki/asn1/DerPrimitives.h"

namespace corelib::CPKCS7
{

CountedPtr<ContentInfo> ContentInfo::FromBytes(const ByteArray& bytes, bool deep) noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(bytes, deep);
    if (!root)
        return {};
    CountedPtr<ContentInfo> info = FromNode(root.get());
    if (info)
    {
        // The end relative to the buffer that was read: the header, then the contents.
        const ByteArray& value = root->GetValue();
        // Replaces the bare contents length that FromNode stored: with a two-octet header and 32
        // octets of contents this gives 34. The subtraction has a meaning only while the parsed
        // value points into the caller's buffer.
        info->m_endPosition = (value.GetData() - bytes.GetData()) + value.GetLength();
    }
    return info;
}

CountedPtr<ContentInfo> ContentInfo::FromNode(ASN1* element) noexcept
{
    if (element == nullptr || element->GetTag() != 0x30)
        return {};
    const std::int64_t count = element->GetChildCount();
    if (count < 1 || count > 2 || element->GetChild(0)->GetTag() != 0x06)
        return {};
    CountedPtr<ContentInfo> info = MakeCounted<ContentInfo>();
    if (!info || !element->GetChild(0)->GetOidText(info->m_contentType))
        return {};
    if (count == 2)
    {
        ASN1* content = element->GetChild(1);
        if (content->GetTag() != 0xA0)
            return {};
        info->m_content = content->GetEncoding();
    }
    info->m_endPosition = element->GetValue().GetLength();
    return info;
}

bool LocateContent(const ByteArray& wrapper, std::uint8_t expectedTag, std::int64_t* start,
                   std::int64_t* length) noexcept
{
    if (start == nullptr || length == nullptr || wrapper.GetLength() < 2 || wrapper.GetAt(0) != 0xA0)
        return false;
    const std::uint8_t* data = wrapper.GetData();
    const auto total = static_cast<std::uint64_t>(wrapper.GetLength());
    std::uint64_t outer = 0;
    std::uint64_t outerOctets = 0;
    bool indefinite = false;
    if (!ParseDerLength(data + 1, total - 1, &outer, &outerOctets, &indefinite))
        return false;
    // The header is the tag plus the length octets. For A0 05 04 03 and three contents octets,
    // header is 2, outer 5 and innerHeader 2, so start becomes 4 and length 3.
    const std::uint64_t header = 1 + outerOctets;
    // At least one octet must follow the header, because the inner tag is read before the outer
    // length is compared with what remains.
    if (total <= header)
        return false;
    const std::uint64_t remaining = total - header;
    if (indefinite)
    {
        const std::uint8_t* cursor = data + header;
        if (!SkipDerContent(&cursor, remaining, true))
            return false;
        // An indefinite length states no size, so the distance the cursor moved over the elements
        // takes its place.
        outer = static_cast<std::uint64_t>(cursor - (data + header));
    }
    const std::uint8_t* inner = data + header;
    if (expectedTag != 0 && inner[0] != expectedTag)
        return false;
    // The inner element needs a tag and a length octet; the lower bound also keeps outer - 1 below
    // from reaching zero.
    if (remaining < outer || outer < 2)
        return false;
    std::uint64_t innerLength = 0;
    std::uint64_t innerOctets = 0;
    bool innerIndefinite = false;
    if (!ParseDerLength(inner + 1, outer - 1, &innerLength, &innerOctets, &innerIndefinite))
        return false;
    const std::uint64_t innerHeader = 1 + innerOctets;
    // Both values are unsigned, so a header longer than the wrapper's contents would make the
    // subtraction below wrap around.
    if (innerHeader > outer)
        return false;
    if (innerIndefinite)
    {
        const std::uint8_t* cursor = inner + innerHeader;
        if (!SkipDerContent(&cursor, outer - innerHeader, true))
            return false;
        innerLength = static_cast<std::uint64_t>(cursor - (inner + innerHeader));
    }
    if (innerLength + innerHeader > outer)
        return false;
    *start = static_cast<std::int64_t>(header + innerHeader);
    *length = static_cast<std::int64_t>(innerLength);
    return true;
}

}  // namespace corelib::CPKCS7
