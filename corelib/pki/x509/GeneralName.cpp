#include "corelib/pki/x509/GeneralName.h"

namespace corelib
{

bool GeneralName::Read(ASN1* element, GeneralName& name) noexcept
{
    if (element == nullptr || (element->GetTag() & 0xC0) != 0x80)
        return false;
    const std::uint8_t number = element->GetTag() & 0x1F;
    const bool constructed = element->IsConstructed();
    name.kind = number;
    switch (number)
    {
    case kRfc822Name:
    case kDnsName:
    case kUri:
    case kIpAddress:
    case kRegisteredId:
        if (constructed)
            return false;
        name.value = element->GetValue();
        return true;
    case kOtherName: {
        // type-id OBJECT IDENTIFIER, value [0] EXPLICIT ANY
        if (!constructed || element->GetChildCount() != 2 || element->GetChild(0)->GetTag() != 0x06 ||
            element->GetChild(1)->GetTag() != 0xA0)
            return false;
        name.value = element->GetChild(0)->GetValue();
        return true;
    }
    case kDirectoryName:
        // Name is a CHOICE, so its tag is explicit: the element holds the Name itself.
        if (!constructed || element->GetChildCount() != 1 || element->GetChild(0)->GetTag() != 0x30)
            return false;
        name.value = element->GetChild(0)->GetEncoding();
        return true;
    case kX400Address:
    case kEdiPartyName:
        if (!constructed)
            return false;
        name.value = element->GetValue();
        return true;
    default:
        return false;
    }
}

bool GeneralName::ReadAll(ASN1* sequence, CArrayNoThrow<GeneralName>& names) noexcept
{
    if (sequence == nullptr || sequence->GetTag() != 0x30)
        return false;
    const std::int64_t count = sequence->GetChildCount();
    if (!names.SetSize(0) || !names.SetSize(count))
        return false;
    for (std::int64_t i = 0; i < count; ++i)
    {
        if (!Read(sequence->GetChild(i), names[i]))
            return false;
    }
    return true;
}

}  // namespace corelib
