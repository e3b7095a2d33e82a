#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"

namespace corelib
{

struct StoreCrl;

struct CRLEntry
{
    ByteArray serialNumber;
    std::int64_t revocationTime = 0;
};

// The revoked serial numbers of one issuer, copied from a store's revocation list. CRL signatures and
// update times are not examined: the store is trusted for them.
class CRLInfo
{
public:
    CRLInfo() noexcept = default;
    CRLInfo(const CRLInfo&) = delete;
    CRLInfo& operator=(const CRLInfo&) = delete;
    ~CRLInfo();

    static bool AddFromCrlInfo(CArrayNoThrow<CRLInfo*>& list, const StoreCrl* crl) noexcept;
    static bool FindRevocation(const CArrayNoThrow<CRLInfo*>& list, const ByteArray& issuer, const ByteArray& serial,
                               std::int64_t* revocationTime) noexcept;
    static void Clear(CArrayNoThrow<CRLInfo*>& list) noexcept;

private:
    ByteArray m_issuer;
    CArrayNoThrow<CRLEntry*> m_entries;
};

}  // namespace corelib
