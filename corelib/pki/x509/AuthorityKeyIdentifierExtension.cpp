#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"

#include <cstdint>

namespace corelib
{

bool AuthorityKeyIdentifierExtension::ReadKeyIdentifier(ASN1& root) noexcept
{
    const std::int64_t count = root.GetChildCount();
    if (root.GetTag() != 0x30 || count < 1 || count > 3)
        return false;
    for (std::int64_t i = 0; i < count; ++i)
    {
        ASN1* field = root.GetChild(i);
        const std::uint8_t tag = field->GetTag();
        // keyIdentifier [0] is taken; authorityCertIssuer [1] and authorityCertSerialNumber [2] are not used.
        if (field->GetValueLength() == 0 || (tag != 0x80 && tag != 0x82 && tag != 0xA1))
            return false;
        if (tag == 0x80)
            SetKeyIdentifier(field->GetValue());
    }
    return true;
}

}  // namespace corelib
