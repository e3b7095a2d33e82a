#pragma once

#include <cstdint>

#include "corelib/pki/x509/X509Certificate.h"
#include "corelib/pki/x509/X509CertificateCollection.h"

namespace corelib
{

// The rules a certificate path must keep beyond its signatures, usages and authority constraints: no
// certificate of it, its anchor included, carries a critical extension the library does not act upon, and
// the names of every certificate lie in the name spaces that the authorities above it were limited to. An
// intermediate that issued itself (a re-keyed authority) is not held to the limits: they apply to what it
// issues.
class X509PathRules
{
public:
    // A critical extension not acted upon, a name or constraint that cannot be read or compared.
    static constexpr std::uint32_t kUnprocessable = 0x100;
    // A name outside the permitted subtrees of an authority above, or inside its excluded ones.
    static constexpr std::uint32_t kNameOutsideConstraints = 0x400;
    // How many comparisons of one certificate's names with one authority's subtrees are made at most: beyond
    // it a certificate made to cost time is refused.
    static constexpr std::int64_t kMaxComparisons = std::int64_t{1} << 20;

    // The path from the target up, and the anchor, which may also be the path's last certificate.
    static std::uint32_t Check(X509CertificateCollection* path, X509Certificate* anchor) noexcept;
};

}  // namespace corelib
