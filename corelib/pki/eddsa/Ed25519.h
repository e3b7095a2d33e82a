#pragma once

#include <cstdint>

namespace corelib
{

// Pure Ed25519 (no context, no pre-hash): secret keys are the 32-byte seeds, public keys the 32-byte point
// encodings, signatures R || S in 64 bytes.

// The public key of a secret key: the encoding of [a]B, a the clamped first half of SHA-512 of the seed.
void ed25519PublicKey(const std::uint8_t* secretKey, std::uint8_t* publicKey) noexcept;

// Signs in time independent of the secret. The public key that enters the challenge is derived from the
// seed, never taken from the caller: a signature under a mismatched public key would leak the secret
// scalar to whoever sees two of them. The message may be null when length is 0.
void ed25519Sign(const void* message, std::uint64_t length, const std::uint8_t* secretKey,
                 std::uint8_t* signature) noexcept;

// 0 when the signature is valid, -1 otherwise. S must be below the group order, so that a signature has
// one form only; the encoding of [S]B - [k]A must equal R byte for byte. Variable time: only public values.
std::int32_t ed25519Verify(const void* message, std::uint64_t length, const std::uint8_t* publicKey,
                           const std::uint8_t* signature) noexcept;

// The check the Ed25519 deformatter calls; the same result as ed25519Verify.
std::int32_t ed25519VerifyDetached(const void* message, std::uint64_t length, const std::uint8_t* publicKey,
                                   const std::uint8_t* signature) noexcept;

}  // namespace corelib
