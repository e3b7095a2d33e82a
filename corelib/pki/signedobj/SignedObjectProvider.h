#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/hash/IHashAlgorithm.h"
#include "corelib/pki/verify/IAuthStream.h"

namespace corelib
{

// Where one kind of signed file keeps its signature and which of its bytes the signature covers. The
// status codes are the verifier's: 0 success, 1 no signature, 12 out of memory, 18 null argument, 19 short
// read, 20 too large, 47 not of this kind, 48 a range outside the file, 49 seek failure.
class SignedObjectProvider
{
public:
    enum Kind : std::int32_t
    {
        peImage = 0,
        compoundFile = 1,
        catalog = 2,
    };

    virtual ~SignedObjectProvider() = default;
    virtual bool Recognize(IAuthStream* stream) noexcept = 0;
    // The DER bytes of the file's PKCS #7 signature.
    virtual std::int32_t GetSignature(IAuthStream* stream, ByteArray& signature) noexcept = 0;
    // Feeds the covered bytes to the hash object and finishes it.
    virtual std::int32_t ComputeDigest(IAuthStream* stream, IHashAlgorithm* hash) noexcept = 0;
    virtual Kind GetKind() const noexcept = 0;
    virtual bool IsForceIntegrity() const noexcept { return false; }
    virtual bool IsNativeImage() const noexcept { return false; }
    virtual bool HasExtraData() const noexcept { return false; }
    virtual bool IsAppContainer() const noexcept { return false; }
};

}  // namespace corelib
