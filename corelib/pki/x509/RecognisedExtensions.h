#pragma once

#include "corelib/pki/x509/X509Certificate.h"

namespace corelib
{

// The extensions this library acts upon when it judges a certificate path. A critical extension outside
// this list carries a rule the path checks do not apply, so a certificate holding one must be refused.
class RecognisedExtensions
{
public:
    static bool IsRecognised(const char* oid) noexcept;
    // True when the certificate carries a critical extension that is not recognised.
    static bool HasUnrecognisedCritical(X509Certificate* certificate) noexcept;
};

}  // namespace corelib
