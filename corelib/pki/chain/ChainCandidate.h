#pragma once

#include <cstdint>

#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

// One issuer path being searched: the certificates so far (target first), its anchor once it reached a
// self-issued end, and its status bits.
class ChainCandidate
{
public:
    // Lower is better: a validity fault costs 1, any other fault 2, no anchor 4.
    std::int32_t Score() const noexcept;

    CountedPtr<X509CertificateCollection> certificates;
    CountedPtr<X509Certificate> anchor;
    std::uint32_t status = 0;
    bool anchorInPinnedSet = false;
};

}  // namespace corelib
