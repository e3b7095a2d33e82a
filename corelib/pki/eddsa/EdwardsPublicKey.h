#pragma once

#include <cstdint>
#include <cstring>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// An EdDSA public key of one curve: the encoding of the point A, exactly Length bytes.
template <AlgorithmKind Kind, std::int32_t Length>
class EdwardsPublicKey : public AsymmetricAlgorithm
{
public:
    static constexpr std::int32_t kKeyLength = Length;

    bool IsLegalKeySize(std::int32_t size) const noexcept override { return size == kKeyLength; }
    AlgorithmKind GetAlgorithmKind() const noexcept override { return Kind; }

    // False, with the object left without a key, unless the key is exactly kKeyLength bytes.
    bool ImportKey(const ByteArray& key) noexcept
    {
        m_keySize = 0;
        std::memset(m_key, 0, sizeof(m_key));
        if (key.GetLength() != kKeyLength || !SetKeySize(kKeyLength))
            return false;
        std::memcpy(m_key, key.GetData(), sizeof(m_key));
        return true;
    }
    bool HasKey() const noexcept { return m_keySize == kKeyLength; }
    const std::uint8_t* GetKey() const noexcept { return m_key; }

private:
    std::uint8_t m_key[kKeyLength] = {};
};

}  // namespace corelib
