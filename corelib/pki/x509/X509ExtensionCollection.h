#pragma once

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// A certificate's extensions in their order.
class X509ExtensionCollection
{
public:
    // Empty when the element is not a SEQUENCE or any one extension is malformed: no partial collection.
    static CountedPtr<X509ExtensionCollection> Create(ASN1* extensions) noexcept;

    bool Contains(const char* oid) const noexcept;
    // The first extension with exactly this identifier text.
    CountedPtr<X509Extension> Find(const char* oid) const noexcept;
    // Replaces the first extension with this identifier, or appends; an empty extension changes nothing.
    bool SetExtension(const char* oid, const CountedPtr<X509Extension>& extension) noexcept;

    std::int64_t GetSize() const noexcept { return m_extensions.GetSize(); }
    CountedPtr<X509Extension> GetAt(std::int64_t index) const noexcept { return m_extensions[index]; }

private:
    std::int64_t indexOf(const char* oid) const noexcept;

    CArrayNoThrow<CountedPtr<X509Extension>> m_extensions;
};

}  // namespace corelib
