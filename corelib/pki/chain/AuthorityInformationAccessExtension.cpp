#include "corelib/pki/chain/AuthorityInformationAccessExtension.h"

#include <cstdio>

#include "corelib/pki/asn1/ASN1.h"

namespace corelib
{

namespace
{

bool readLocation(ASN1* name, AuthorityInformationAccessExtension::Location& location) noexcept
{
    const std::uint8_t tag = name->GetTag();
    const ByteArray& value = name->GetValue();
    try
    {
        if (tag == 0x81 || tag == 0x82 || tag == 0x86)
        {
            location.kind = tag & 0x0F;
            location.text.assign(reinterpret_cast<const char*>(value.GetData()),
                                 static_cast<std::size_t>(value.GetLength()));
            return true;
        }
        if (tag != 0x87)
            return false;
        char text[48] = {};
        const unsigned char* a = value.GetData();
        if (value.GetLength() == 4)
        {
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        }
        else if (value.GetLength() == 16)
        {
            unsigned groups[8];
            for (int i = 0; i < 8; ++i)
                groups[i] = static_cast<unsigned>(a[2 * i] << 8 | a[2 * i + 1]);
            std::snprintf(text, sizeof text, "%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x", groups[0], groups[1], groups[2],
                          groups[3], groups[4], groups[5], groups[6], groups[7]);
        }
        else
        {
            return false;
        }
        location.kind = AuthorityInformationAccessExtension::kIpAddress;
        location.text = text;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

}  // namespace

bool AuthorityInformationAccessExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x30)
        return false;
    for (std::int64_t i = 0; i < root->GetChildCount(); ++i)
    {
        ASN1* description = root->GetChild(i);
        if (description->GetChildCount() != 2)
            continue;
        ASN1* method = description->GetChild(0);
        std::string oid;
        if (method->GetTag() != 0x06 || !method->GetOidText(oid))
            return false;
        if (oid == "1.3.6.1.5.5.7.48.2")
        {
            if (!readLocation(description->GetChild(1), m_caIssuers))
                return false;
        }
        else if (oid == "1.3.6.1.5.5.7.48.1")
        {
            if (!readLocation(description->GetChild(1), m_ocsp))
                return false;
        }
    }
    return true;
}

}  // namespace corelib
