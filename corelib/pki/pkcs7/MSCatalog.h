#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CountedPtr.h"
#include "corelib/pki/hash/HashAlgorithm.h"

namespace corelib::CPKCS7
{

// A catalog's trust list: the [0] content of a signed message whose content is a certificate trust list.
// The signature is not checked here.
class MSCatalog
{
public:
    static CountedPtr<MSCatalog> FromBytes(const ByteArray& contentInfo) noexcept;
    // Whether the hash is a member of the catalog whose trust-list bytes are given: 0 with found set on a
    // match (left alone otherwise), 18 null arguments, 21 a hash type or length not taken, 25 unreadable
    // bytes, 27 not a catalog of the expected form.
    static std::int32_t FindMember(const ByteArray& content, HashAlgorithm::HashAlgorithmType type,
                                   const std::uint8_t* hash, std::uint64_t length, bool* found) noexcept;

    const ByteArray& GetContent() const noexcept { return m_content; }

private:
    ByteArray m_content;
};

}  // namespace corelib::CPKCS7
