#include "corelib/pki/chain/CRLInfo.h"

#include <new>

#include "corelib/pki/chain/CertStoreInterface.h"

namespace corelib
{

CRLInfo::~CRLInfo()
{
    for (std::int64_t i = 0; i < m_entries.GetSize(); ++i)
        delete m_entries[i];
}

bool CRLInfo::AddFromCrlInfo(CArrayNoThrow<CRLInfo*>& list, const StoreCrl* crl) noexcept
{
    if (crl == nullptr || crl->issuer == nullptr || crl->issuerLength == 0)
        return false;
    auto* record = new (std::nothrow) CRLInfo();
    if (record == nullptr || !record->m_issuer.Assign(static_cast<std::int64_t>(crl->issuerLength), crl->issuer))
    {
        delete record;
        return false;
    }
    for (std::uint32_t i = 0; crl->entries != nullptr && i < crl->entryCount; ++i)
    {
        const StoreCrlEntry& source = crl->entries[i];
        auto* entry = new (std::nothrow) CRLEntry();
        if (entry == nullptr || source.serial == nullptr || source.serialLength == 0 ||
            !entry->serialNumber.Assign(static_cast<std::int64_t>(source.serialLength), source.serial))
        {
            delete entry;
            continue;
        }
        entry->revocationTime = source.revocationTime;
        if (!record->m_entries.Add(entry))
        {
            delete entry;
            delete record;
            return false;
        }
    }
    if (!list.Add(record))
    {
        delete record;
        return false;
    }
    return true;
}

bool CRLInfo::FindRevocation(const CArrayNoThrow<CRLInfo*>& list, const ByteArray& issuer, const ByteArray& serial,
                             std::int64_t* revocationTime) noexcept
{
    for (std::int64_t i = 0; i < list.GetSize(); ++i)
    {
        if (!list[i]->m_issuer.Equals(issuer))
            continue;
        for (std::int64_t j = 0; j < list[i]->m_entries.GetSize(); ++j)
        {
            if (list[i]->m_entries[j]->serialNumber.Equals(serial))
            {
                if (revocationTime != nullptr)
                    *revocationTime = list[i]->m_entries[j]->revocationTime;
                return true;
            }
        }
    }
    return false;
}

void CRLInfo::Clear(CArrayNoThrow<CRLInfo*>& list) noexcept
{
    for (std::int64_t i = 0; i < list.GetSize(); ++i)
        delete list[i];
    list.SetSize(0);
}

}  // namespace corelib
