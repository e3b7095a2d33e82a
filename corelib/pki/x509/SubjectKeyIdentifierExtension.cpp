#include "corelib/pki/x509/SubjectKeyIdentifierExtension.h"

namespace corelib
{

void SubjectKeyIdentifierExtension::OnCopied() noexcept
{
    m_status = 0;
    m_keyIdentifier.Clear();
    if (GetOid() != kOid)
        m_status = kInvalid;
    else
        DecodeValue();
}

bool SubjectKeyIdentifierExtension::DecodeValue() noexcept
{
    if ((m_status & kInvalid) != 0)
        return false;
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x04 || root->GetValueLength() == 0)
    {
        m_status |= kInvalid;
        return false;
    }
    m_keyIdentifier = root->GetValue();
    m_status |= kPresent;
    return true;
}

bool SubjectKeyIdentifierExtension::GetKeyIdentifier(ByteArray& out) const noexcept
{
    if ((m_status & kInvalid) != 0 || (m_status & kPresent) == 0)
        return false;
    out = m_keyIdentifier;
    return true;
}

}  // namespace corelib
