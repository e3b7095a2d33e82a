#include "corelib/pki/x509/ExtendedKeyUsageExtension.h"

#include <cstring>

namespace corelib
{

namespace
{

struct KnownPurpose
{
    std::uint8_t length;
    std::uint8_t octets[8];
};

// Value octets of the purposes, in bit order: 1.3.6.1.5.5.7.3.1 to .9, then 2.5.29.37.0.
constexpr KnownPurpose kKnownPurposes[] = {
    {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x01}}, {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x02}},
    {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03}}, {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x04}},
    {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x05}}, {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x06}},
    {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x07}}, {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x08}},
    {8, {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x09}}, {4, {0x55, 0x1D, 0x25, 0x00}},
};

}  // namespace

bool ExtendedKeyUsageExtension::DecodeValue() noexcept
{
    m_purposes = 0;
    if (GetOid() != kOid)
        return false;
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x30)
        return false;
    const std::int64_t count = root->GetChildCount();
    for (std::int64_t i = 0; i < count; ++i)
    {
        ASN1* purpose = root->GetChild(i);
        if (purpose->GetTag() != 0x06 || purpose->GetValueLength() == 0)
            return false;
        for (std::uint32_t bit = 0; bit < sizeof kKnownPurposes / sizeof kKnownPurposes[0]; ++bit)
        {
            if (purpose->ValueEquals(kKnownPurposes[bit].length, kKnownPurposes[bit].octets))
                m_purposes |= 1u << bit;
        }
    }
    return true;
}

CountedPtr<ExtendedKeyUsageExtension> ExtendedKeyUsageExtension::FromBytes(const ByteArray& value) noexcept
{
    CountedPtr<ExtendedKeyUsageExtension> extension = MakeCounted<ExtendedKeyUsageExtension>();
    if (!extension || !extension->SetBase(kOid, value, false) || !extension->DecodeValue())
        return {};
    return extension;
}

bool ExtendedKeyUsageExtension::HasPurpose(std::uint32_t index) const noexcept
{
    return (m_purposes & (1u << kAnyExtendedKeyUsage)) != 0 || (m_purposes & (1u << (index & 31))) != 0;
}

bool ExtendedKeyUsageExtension::CheckPurposes(const PurposeList* list) const noexcept
{
    if (list == nullptr || list->count == 0 || list->purposes == nullptr)
        return false;
    if (list->mode != 0 && list->mode != 1)
        return false;
    for (std::uint32_t i = 0; i < list->count; ++i)
    {
        const bool has = HasPurpose(list->purposes[i]);
        if (list->mode == 0 && !has)
            return false;
        if (list->mode == 1 && has)
            return true;
    }
    return list->mode == 0;
}

}  // namespace corelib
