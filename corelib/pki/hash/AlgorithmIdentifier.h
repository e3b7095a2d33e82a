#pragma once

#include <string>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/hash/RsaPssParams.h"

namespace corelib
{

// A decoded AlgorithmIdentifier: its identifier text, the hash it names and, for RSASSA-PSS, its parameters.
class AlgorithmIdentifier
{
public:
    // False for a structure or an identifier the library does not take; the object is then dropped.
    bool decode(ASN1* node) noexcept;

    const std::string& oid() const noexcept { return m_oid; }
    HashAlgorithm::HashAlgorithmType hashType() const noexcept { return m_hashType; }
    const CountedPtr<RsaPssParams>& pssParams() const noexcept { return m_pss; }

private:
    bool decodePssParameters(ASN1* parameters) noexcept;

    std::string m_oid;
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
    CountedPtr<RsaPssParams> m_pss;
};

}  // namespace corelib
