#include "corelib/pki/chain/FileTrustVerifier.h"

namespace corelib
{

// The built-in roots are compiled in from the release's signing material; a build without it has none, so
// only the trust store's roots (mode 1) or roots set by the caller can anchor a chain.
const CertificateBlob* builtInCertificates(char, std::uint64_t* count) noexcept
{
    if (count != nullptr)
        *count = 0;
    return nullptr;
}

}  // namespace corelib
