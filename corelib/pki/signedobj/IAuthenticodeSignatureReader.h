#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/hash/HashAlgorithm.h"

namespace corelib
{

// What a file check needs of the PKCS #7 signature a signed object hands back; the signed-data reader
// provides it.
class IAuthenticodeSignatureReader
{
public:
    virtual ~IAuthenticodeSignatureReader() = default;
    // Takes the signature bytes apart: 0, or the reader's status.
    virtual std::int32_t readSignature(const ByteArray& signature) noexcept = 0;
    // The hash the signed indirect data names, and the file digest it carries.
    virtual HashAlgorithm::HashAlgorithmType fileDigestType() const noexcept = 0;
    virtual const ByteArray& signedFileDigest() const noexcept = 0;
    // Checks the signer, its chain and time stamps: 0 or the verifier's status.
    virtual std::int32_t verifySigner() noexcept = 0;
};

}  // namespace corelib
