#pragma once

#include "corelib/pki/containers/ByteArray.h"

namespace corelib
{

// How the message representative mu of an ML-DSA check is formed. The defaults are pure ML-DSA with an
// empty context.
struct MlDsaParams
{
    // The data is the 64-byte mu itself; only together with domainSeparated false.
    bool externalMu = false;
    // mu covers the prefix: pre-hash flag byte, context length, context, pre-hash identifier.
    bool domainSeparated = true;
    // DER of the pre-hash algorithm's identifier; non-empty selects the pre-hash form.
    ByteArray preHashOid;
    // At most 255 bytes.
    ByteArray context;
};

}  // namespace corelib
