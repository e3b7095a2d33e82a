#include "corelib/pki/x509/KeyUsageExtension.h"

namespace corelib
{

void KeyUsageExtension::OnCopied() noexcept
{
    SetBase(kOid, GetValue(), IsCritical());
}

bool KeyUsageExtension::DecodeValue() noexcept
{
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x03)
        return false;
    const ByteArray& bits = root->GetValue();
    if (bits.GetLength() < 1 || bits.GetLength() > 3)
        return false;
    if (bits.GetAt(0) > 7)
        return false;
    if (bits.GetLength() == 1)
        return bits.GetAt(0) == 0;
    m_usage = static_cast<std::uint32_t>(bits.GetAt(1)) << 8;
    if (bits.GetLength() == 3)
        m_usage |= bits.GetAt(2);
    // Of the second octet only decipherOnly is defined.
    return bits.GetLength() < 3 || (bits.GetAt(2) & 0x7F) == 0;
}

}  // namespace corelib
