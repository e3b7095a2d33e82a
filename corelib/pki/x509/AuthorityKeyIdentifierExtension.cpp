#include "corelib/pki/x509/AuthorityKeyIdentifierExtension.h"

namespace corelib
{

void AuthorityKeyIdentifierExtension::OnCopied() noexcept
{
    m_status = 0;
    m_keyIdentifier.Clear();
    if (GetOid() != kOid)
        m_status = kInvalid;
    else
        DecodeValue();
}

bool AuthorityKeyIdentifierExtension::DecodeValue() noexcept
{
    if ((m_status & kInvalid) != 0)
        return false;
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    const std::int64_t count = root ? root->GetChildCount() : 0;
    if (!root || root->GetTag() != 0x30 || count < 1 || count > 3)
    {
        m_status |= kInvalid;
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i)
    {
        ASN1* field = root->GetChild(i);
        const std::uint8_t tag = field->GetTag();
        // keyIdentifier [0] is taken; authorityCertIssuer [1] and authorityCertSerialNumber [2] are not used.
        if (field->GetValueLength() == 0 || (tag != 0x80 && tag != 0x82 && tag != 0xA1))
        {
            m_status |= kInvalid;
            return false;
        }
        if (tag == 0x80)
        {
            m_keyIdentifier = field->GetValue();
            m_status |= kPresent;
        }
    }
    return true;
}

bool AuthorityKeyIdentifierExtension::GetKeyIdentifier(ByteArray& out) const noexcept
{
    if ((m_status & kInvalid) != 0 || (m_status & kPresent) == 0)
        return false;
    out = m_keyIdentifier;
    return true;
}

}  // namespace corelib
