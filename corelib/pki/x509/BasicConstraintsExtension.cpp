#include "corelib/pki/x509/BasicConstraintsExtension.h"

namespace corelib
{

bool BasicConstraintsExtension::DecodeValue() noexcept
{
    m_ca = false;
    m_pathLength = -1;
    CountedPtr<ASN1> root = ASN1::Parse(GetValue(), true);
    if (!root || root->GetTag() != 0x30)
        return false;
    const std::int64_t count = root->GetChildCount();
    if (count == 0)
        return true;
    std::int64_t next = 0;
    if (root->GetChild(0)->GetTag() == 0x01)
    {
        const ByteArray& flag = root->GetChild(0)->GetValue();
        if (flag.GetLength() != 1)
            return false;
        m_ca = flag.GetAt(0) == 0xFF;
        if (count == 1)
            return true;
        next = 1;
    }
    ASN1* length = root->GetChild(next);
    if (length->GetTag() != 0x02 || length->GetValueLength() == 0 || count != next + 1)
        return false;
    return length->GetInteger(&m_pathLength);
}

}  // namespace corelib
