#pragma once

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/RsaPssParams.h"

namespace corelib
{

// A signature check with one public key: the hash the signature was made over and, for RSASSA-PSS, its
// parameters are set before each check. The data is the digest for RSA and ECDSA.
class IKeySignatureVerifier
{
public:
    virtual ~IKeySignatureVerifier() = default;
    virtual void SetHashAlgorithm(HashAlgorithm::HashAlgorithmType type) noexcept = 0;
    virtual void SetPssParameters(const CountedPtr<RsaPssParams>& parameters) noexcept = 0;
    virtual bool VerifyHash(const ByteArray& data, const ByteArray& signature) noexcept = 0;
};

}  // namespace corelib
