#include "corelib/pki/chain/BuiltInCertificateSets.h"
#include "corelib/pki/chain/FileTrustVerifier.h"

namespace corelib
{

// The built-in roots come from the PEM bundles the build was configured with (VQ_PKI_MAKER_ROOTS and
// VQ_PKI_ANCHORS); a build without them has none, so only the trust store's roots (mode 1) or roots set by the
// caller can anchor a chain.
const CertificateBlob* builtInCertificates(char set, std::uint64_t* count) noexcept
{
    return BuiltInCertificateSets::compiledIn().get(set, count);
}

}  // namespace corelib
