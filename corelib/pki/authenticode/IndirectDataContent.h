#pragma once

#include <cstdint>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/pkcs7/SignedData.h"

namespace corelib
{

inline constexpr const char* kIndirectDataOid = "1.3.6.1.4.1.311.2.1.4";

// The indirect data a code signature signs: the file digest's algorithm and the digest itself. Page hashes
// it may carry are not read; the whole-file digest is checked either way.
class IndirectDataContent
{
public:
    // False when the signature's content is not indirect data or cannot be read.
    bool read(CPKCS7::SignedData* signature) noexcept;
    // 0 with the digest's hash type; 25 an unreadable algorithm, 5 one without a supported hash.
    std::int32_t digestType(HashAlgorithm::HashAlgorithmType* type) const noexcept;
    const ByteArray& digest() const noexcept { return m_digest; }
    ASN1* algorithm() const noexcept { return m_algorithm; }

private:
    CountedPtr<ASN1> m_root;
    CountedPtr<ASN1> m_reparsed;
    ASN1* m_algorithm = nullptr;
    ByteArray m_digest;
};

}  // namespace corelib
