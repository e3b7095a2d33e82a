#pragma once

#include <cstdint>

#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// A set of certificates in the order they were added. Lookups search linearly until the collection is
// sorted, then by halving; every addition makes it unsorted again.
class X509CertificateCollection
{
public:
    bool SetSize(std::int64_t size, std::int64_t growthStep = -1) noexcept;
    // With skipDuplicates, a certificate of an encoding already present is not added (true, index not set).
    bool Add(const CountedPtr<X509Certificate>& certificate, std::int64_t* index = nullptr,
             bool skipDuplicates = false) noexcept;
    bool AddAll(const X509CertificateCollection* source, bool skipDuplicates) noexcept;
    void RemoveAll() noexcept;
    CountedPtr<X509Certificate> Find(const CountedPtr<X509Certificate>& certificate) const noexcept;
    bool ContainsIssuerAndSerial(X509Certificate* certificate) const noexcept;
    // Unchecked: callers iterate below GetSize.
    CountedPtr<X509Certificate> GetAt(std::int64_t index) const noexcept { return m_elements[index]; }
    void Sort() noexcept;
    std::int64_t GetSize() const noexcept { return m_elements.GetSize(); }
    bool IsUnsorted() const noexcept { return m_unsorted; }

private:
    std::int64_t linearFind(const X509Certificate* certificate) const noexcept;

    CArrayNoThrow<CountedPtr<X509Certificate>> m_elements;
    bool m_unsorted = false;
};

}  // namespace corelib
