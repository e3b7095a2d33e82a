/*
 * Reads one Extension element into identifier text, critical flag and raw value octets, and copies
 * those three between extension objects. Create runs Decode for the outer structure and then the
 * virtual DecodeValue, and gives out an object only when both succeed.
 */
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

X509Extension::X509Extension(const X509Extension& other) noexcept
    : m_value(other.m_value), m_oid(other.m_oid), m_critical(other.m_critical)
{
}

bool X509Extension::CopyBase(const X509Extension& other) noexcept
{
    return SetBase(other.m_oid.c_str(), other.m_value, other.m_critical);
}

bool X509Extension::SetBase(const char* oid, const ByteArray& value, bool critical) noexcept
{
    if (oid == nullptr)
        return false;
    // Assigning the text may allocate and throw, which must not leave a noexcept method. It is
    // done first, so a failure leaves the value and the flag as they were.
    try
    {
        m_oid = oid;
    }
    catch (...)
    {
        return false;
    }
    m_value = value;
    m_critical = critical;
    return true;
}

CountedPtr<X509Extension> X509Extension::Create(ASN1* element) noexcept
{
    CountedPtr<X509Extension> extension = MakeCounted<X509Extension>();
    if (!extension || element == nullptr || !extension->Decode(element) || !extension->DecodeValue())
        return {};
    return extension;
}

bool X509Extension::Decode(ASN1* element) noexcept
{
    if (element->GetTag() != 0x30)
        return false;
    // Two children are identifier and value; three have the critical flag in between. Without the
    // flag m_critical keeps its initial false.
    const std::int64_t count = element->GetChildCount();
    if (count != 2 && count != 3)
        return false;
    ASN1* oid = element->GetChild(0);
    if (oid->GetTag() != 0x06 || !oid->GetOidText(m_oid))
        return false;
    ASN1* value = element->GetChild(1);
    if (value->GetTag() == 0x01)
    {
        // Only the DER forms of a BOOLEAN: a TRUE written as 01 is refused.
        const ByteArray& flag = value->GetValue();
        // The count is tested here because a BOOLEAN in second place needs a third child to hold
        // the value; with two children GetChild(2) would have nothing to fetch.
        if (flag.GetLength() != 1 || (flag.GetAt(0) != 0x00 && flag.GetAt(0) != 0xFF) || count != 3)
            return false;
        m_critical = flag.GetAt(0) == 0xFF;
        value = element->GetChild(2);
    }
    if (value->GetTag() != 0x04 || value->GetValueLength() == 0 || value->GetChildCount() != 0)
        return false;
    m_value = value->GetValue();
    return true;
}

}  // namespace corelib
