/*
 * Keeps an array of shared certificates and looks them up by content, with
 * X509Certificate::Compare deciding both equality and order. The m_unsorted flag picks the search:
 * Find walks the whole array while it is set and halves the array once Sort has ordered it and
 * cleared the flag. Resizing and adding set the flag again, so a batch of additions needs another
 * Sort before lookups are fast.
 */
#include "corelib/pki/x509/X509CertificateCollection.h"

#include <cstdlib>

namespace corelib
{

bool X509CertificateCollection::SetSize(std::int64_t size, std::int64_t growthStep) noexcept
{
    // New slots or cut ones may break the order Find's halving relies on, so the flag goes up
    // whether or not the resize succeeds.
    m_unsorted = true;
    return m_elements.SetSize(size, growthStep);
}

std::int64_t X509CertificateCollection::linearFind(const X509Certificate* certificate) const noexcept
{
    for (std::int64_t i = 0; i < m_elements.GetSize(); ++i)
    {
        if (X509Certificate::Compare(m_elements[i].get(), certificate) == 0)
            return i;
    }
    return -1;
}

bool X509CertificateCollection::Add(const CountedPtr<X509Certificate>& certificate, std::int64_t* index,
                                    bool skipDuplicates) noexcept
{
    // Find returns empty for an empty pointer, so an empty certificate is appended even with
    // skipDuplicates.
    if (skipDuplicates && Find(certificate))
        return true;
    m_unsorted = true;
    // The old size is the index of the new entry, which holds only until Sort moves entries.
    const std::int64_t position = m_elements.GetSize();
    if (!m_elements.SetSize(position + 1))
    {
        if (index != nullptr)
            *index = -1;
        return false;
    }
    m_elements[position] = certificate;
    if (index != nullptr)
        *index = position;
    return true;
}

bool X509CertificateCollection::AddAll(const X509CertificateCollection* source, bool skipDuplicates) noexcept
{
    if (source == nullptr)
        return false;
    // Raised before the first addition, so a failure halfway leaves the flag right for the entries
    // already taken, which stay in.
    m_unsorted = true;
    for (std::int64_t i = 0; i < source->GetSize(); ++i)
    {
        // The search covers this collection as it grows, so repeats inside source are dropped too:
        // {A, A, B} added to an empty collection gives A, B.
        if (skipDuplicates && linearFind(source->m_elements[i].get()) >= 0)
            continue;
        if (!m_elements.Add(source->m_elements[i]))
            return false;
    }
    return true;
}

void X509CertificateCollection::RemoveAll() noexcept
{
    // The flag may stay as it is, because an empty array counts as ordered and later additions
    // raise it.
    m_elements.SetSize(0);
}

CountedPtr<X509Certificate>
X509CertificateCollection::Find(const CountedPtr<X509Certificate>& certificate) const noexcept
{
    if (!certificate)
        return {};
    if (m_unsorted)
    {
        const std::int64_t index = linearFind(certificate.get());
        return index < 0 ? CountedPtr<X509Certificate>() : m_elements[index];
    }
    // The match, if there is one, lies in [low, high). With five entries and the match at index 3,
    // middle is 2 (too small, low becomes 3), then 4 (too large, high becomes 4), then 3.
    std::int64_t low = 0;
    std::int64_t high = m_elements.GetSize();
    while (low < high)
    {
        const std::int64_t middle = low + (high - low) / 2;
        const std::int32_t order = X509Certificate::Compare(m_elements[middle].get(), certificate.get());
        if (order == 0)
            return m_elements[middle];
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {};
}

bool X509CertificateCollection::ContainsIssuerAndSerial(X509Certificate* certificate) const noexcept
{
    if (certificate == nullptr)
        return false;
    for (std::int64_t i = 0; i < m_elements.GetSize(); ++i)
    {
        if (certificate->HasSameIssuerAndSerial(m_elements[i].get()))
            return true;
    }
    return false;
}

void X509CertificateCollection::Sort() noexcept
{
    // Counted pointers move bytewise (as the array relocates them), so qsort may swap them.
    std::qsort(m_elements.GetData(), static_cast<std::size_t>(m_elements.GetSize()),
               sizeof(CountedPtr<X509Certificate>), [](const void* a, const void* b) {
                   const auto* first = static_cast<const CountedPtr<X509Certificate>*>(a);
                   const auto* second = static_cast<const CountedPtr<X509Certificate>*>(b);
                   // Empty entries sort first so the order stays total.
                   if (first->get() == nullptr || second->get() == nullptr)
                       return (first->get() != nullptr ? 1 : 0) - (second->get() != nullptr ? 1 : 0);
                   const std::int32_t order = X509Certificate::Compare(first->get(), second->get());
                   return order < 0 ? -1 : (order > 0 ? 1 : 0);
               });
    // Nothing else clears the flag, and it must come after qsort, since Find trusts the order from
    // here on.
    m_unsorted = false;
}

}  // namespace corelib
