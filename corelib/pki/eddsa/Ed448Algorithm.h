#pragma once

#include <cstdint>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// An Ed448 public key: the 57-byte encoding of the point A.
class Ed448Algorithm : public AsymmetricAlgorithm
{
public:
    static constexpr std::int32_t kKeyLength = 57;

    bool IsLegalKeySize(std::int32_t size) const noexcept override { return size == kKeyLength; }
    AlgorithmKind GetAlgorithmKind() const noexcept override { return AlgorithmKind::Ed448; }

    // False, with the object left without a key, unless the key is exactly 57 bytes.
    bool ImportKey(const ByteArray& key) noexcept;
    bool HasKey() const noexcept { return m_keySize == kKeyLength; }
    const std::uint8_t* GetKey() const noexcept { return m_key; }

private:
    std::uint8_t m_key[kKeyLength] = {};
};

}  // namespace corelib
