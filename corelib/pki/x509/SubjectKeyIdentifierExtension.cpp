#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"

namespace corelib
{

bool SubjectKeyIdentifierExtension::ReadKeyIdentifier(ASN1& root) noexcept
{
    // An OCTET STRING with at least one octet.
    if (root.GetTag() != 0x04 || root.GetValueLength() == 0)
        return false;
    SetKeyIdentifier(root.GetValue());
    return true;
}

}  // namespace corelib
