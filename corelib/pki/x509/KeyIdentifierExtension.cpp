#include "corelib/pki/x509/KeyIdentifierExtension.h"

namespace corelib
{

void KeyIdentifierExtension::OnCopied() noexcept
{
    m_status = 0;
    m_keyIdentifier.Clear();
    if (GetOid() != m_oid)
        m_status = kInvalid;
    else
        DecodeValue();
}

bool KeyIdentifierExtension::DecodeValue() noexcept
{
    if ((m_status & kInvalid) != 0)
        return false;
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || !ReadKeyIdentifier(*root))
    {
        m_status |= kInvalid;
        return false;
    }
    return true;
}

void KeyIdentifierExtension::SetKeyIdentifier(const ByteArray& identifier) noexcept
{
    m_keyIdentifier = identifier;
    m_status |= kPresent;
}

bool KeyIdentifierExtension::GetKeyIdentifier(ByteArray& out) const noexcept
{
    if ((m_status & kInvalid) != 0 || (m_status & kPresent) == 0)
        return false;
    out = m_keyIdentifier;
    return true;
}

}  // namespace corelib
