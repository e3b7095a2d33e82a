/*
 * Builds the ordered list of a certificate's extensions from its SEQUENCE and serves lookups by
 * identifier text, which all go through the linear indexOf.
 */
#include "corelib/pki/x509/X509ExtensionCollection.h"

namespace corelib
{

CountedPtr<X509ExtensionCollection> X509ExtensionCollection::Create(ASN1* extensions) noexcept
{
    if (extensions == nullptr || extensions->GetTag() != 0x30)
        return {};
    CountedPtr<X509ExtensionCollection> collection = MakeCounted<X509ExtensionCollection>();
    if (!collection)
        return {};
    const std::int64_t count = extensions->GetChildCount();
    // The size stays 0 and only the growth step takes the number of children, so Add below starts
    // at index 0. An empty SEQUENCE gives an empty collection, not a failure.
    if (!collection->m_extensions.SetSize(0, count))
        return {};
    for (std::int64_t i = 0; i < count; ++i)
    {
        CountedPtr<X509Extension> extension = X509Extension::Create(extensions->GetChild(i));
        if (!extension || !collection->m_extensions.Add(extension))
            return {};
    }
    return collection;
}

std::int64_t X509ExtensionCollection::indexOf(const char* oid) const noexcept
{
    // A null identifier counts as not found, which also keeps null out of the std::string
    // comparison below.
    if (oid == nullptr)
        return -1;
    for (std::int64_t i = 0; i < m_extensions.GetSize(); ++i)
    {
        if (m_extensions[i] && m_extensions[i]->GetOid() == oid)
            return i;
    }
    return -1;
}

bool X509ExtensionCollection::Contains(const char* oid) const noexcept
{
    return indexOf(oid) >= 0;
}

CountedPtr<X509Extension> X509ExtensionCollection::Find(const char* oid) const noexcept
{
    const std::int64_t index = indexOf(oid);
    if (index < 0)
        return {};
    return m_extensions[index];
}

bool X509ExtensionCollection::SetExtension(const char* oid, const CountedPtr<X509Extension>& extension) noexcept
{
    if (!extension)
        return true;
    // Lookups compare the identifier stored in each extension object, so oid has to equal the one
    // extension carries; otherwise the new entry could not be found under oid afterwards.
    const std::int64_t index = indexOf(oid);
    if (index >= 0)
    {
        m_extensions[index] = extension;
        return true;
    }
    return m_extensions.Add(extension);
}

}  // namespace corelib
