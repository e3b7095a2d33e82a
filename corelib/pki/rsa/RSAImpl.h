#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/pki/bigint/BigInteger.h"
#include "corelib/pki/bigint/MontgomeryContext.h"
#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/hash/HashAlgorithm.h"
#include "corelib/pki/sig/AsymmetricAlgorithm.h"

namespace corelib
{

// An RSA public key: the modulus and public exponent, and the public operation. Only verification exists.
class RSAImpl : public AsymmetricAlgorithm
{
public:
    // Smallest and largest key sizes taken. Keys below 1024 bits are factorable with public means, so a
    // signature made with one proves nothing.
    static constexpr std::int32_t kMinimumKeyBits = 1024;
    static constexpr std::int32_t kMaximumKeyBits = 16384;

    RSAImpl() noexcept = default;
    ~RSAImpl() override;

    bool IsLegalKeySize(std::int32_t bits) const noexcept override;
    AlgorithmKind GetAlgorithmKind() const noexcept override { return AlgorithmKind::RSA; }
    bool PrepareKeySize(std::int32_t bits) noexcept;
    // Modulus and public exponent as unsigned big-endian byte strings.
    bool ImportParameters(const ByteArray& modulus, const ByteArray& exponent) noexcept;
    bool IsExponentPlausible() const noexcept;
    std::uint32_t GetModulusBits() const noexcept { return m_modulus.GetBitLength(); }
    std::uint32_t GetExponentBits() const noexcept { return m_exponent.GetBitLength(); }
    bool HasKey() const noexcept { return m_keyPresent; }
    // Whether the unsigned big-endian value lies below n, as a signature representative must: s and s + n
    // give the same result under the public operation, and only the first is the signature.
    bool IsBelowModulus(const ByteArray& value) const noexcept;
    // input^e mod n as exactly ceil(key size / 8) big-endian bytes.
    bool PublicOperation(const ByteArray& input, ByteArray& output) noexcept;
    // PKCS #1 v1.5 check of a digest; a hash type of 0 means SHA-1.
    bool VerifyHash(const ByteArray& digest, HashAlgorithm::HashAlgorithmType type,
                    const ByteArray& signature) noexcept;

private:
    // The Montgomery constants of the modulus, made by the first public operation that needs them and kept
    // until the key changes; null while none was made. A key shared by threads that verify at once makes it
    // once: a thread that loses the race to publish its own drops it and takes the winner's.
    const MontgomeryContext* montgomeryContext() noexcept;
    void dropMontgomeryContext() noexcept;

    bool m_keyPresent = false;
    BigInteger m_modulus;
    BigInteger m_exponent;
    std::atomic<MontgomeryContext*> m_montgomery{nullptr};
};

// A new key object without a key; empty on allocation failure.
CountedPtr<RSAImpl> createRsaAlgorithm() noexcept;
// RSASSA-PKCS1-v1_5 with one byte form per signature: exactly k = key size / 8 octets, a value below n,
// opening to exactly 0x00 0x01 FF..FF 0x00 DigestInfo(hash, digest) with NULL parameters. Neither the
// DigestInfo without parameters nor the bare digest is taken: the bare digest leaves the hash unbound, and
// no caller's format produces either. A hash without a digest identifier therefore never verifies. Callers
// whose format carries the signature as an integer (OpenPGP's MPI) pad it to k octets first. Digests of MD2
// and MD5, whose collisions can be made at will, are refused unless allowWeakDigest says the signature
// proves nothing the caller relies on (the self-signature of a built-in anchor).
bool rsaPkcs1v15Verify(RSAImpl* key, HashAlgorithm* hash, const ByteArray& digest, const ByteArray& signature,
                       bool allowWeakDigest = false) noexcept;
// RSASSA-PSS with MGF1 over the same hash and the given salt length; the signature value must lie below n.
bool rsaPssVerify(RSAImpl* key, HashAlgorithm* hash, const ByteArray& digest, const ByteArray& signature,
                  std::int64_t saltLength) noexcept;

}  // namespace corelib
