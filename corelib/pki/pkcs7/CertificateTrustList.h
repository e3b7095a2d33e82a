#pragma once

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"

namespace corelib
{

// A certificate trust list's subject identifiers and the hash they are made with (none for the
// identifier-of-any-length algorithm). The signature around it is the caller's to check.
class CertificateTrustList
{
public:
    // bytes: the [0] content of the encapsulated ContentInfo.
    static CountedPtr<CertificateTrustList> FromBytes(const ByteArray& bytes) noexcept;

    const CArrayNoThrow<ByteArray>& GetIdentifiers() const noexcept { return m_identifiers; }
    HashAlgorithm::HashAlgorithmType GetHashType() const noexcept { return m_hashType; }

private:
    bool Decode(const ByteArray& bytes) noexcept;

    CArrayNoThrow<ByteArray> m_identifiers;
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
};

}  // namespace corelib
