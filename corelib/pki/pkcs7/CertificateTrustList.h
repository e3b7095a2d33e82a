#pragma once

#include <cstdint>
#include <string>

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
    // The list's subject usages: how many, and the first one's dotted text (empty without any).
    std::int64_t GetUsageCount() const noexcept { return m_usageCount; }
    const std::string& GetFirstUsage() const noexcept { return m_firstUsage; }
    // The dotted text of the algorithm the subject identifiers are made with.
    const std::string& GetSubjectAlgorithm() const noexcept { return m_subjectAlgorithm; }

private:
    bool Decode(const ByteArray& bytes) noexcept;

    CArrayNoThrow<ByteArray> m_identifiers;
    HashAlgorithm::HashAlgorithmType m_hashType = HashAlgorithm::none;
    std::int64_t m_usageCount = 0;
    std::string m_firstUsage;
    std::string m_subjectAlgorithm;
};

}  // namespace corelib
