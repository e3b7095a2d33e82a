#pragma once

#include <cstdint>

namespace corelib
{

// The Keccak sponge (FIPS 202): SHA3-224 to SHA3-512 and SHAKE128/256, with the status codes of the SHA-2
// functions. A fixed-size final leaves the context an empty message of the same function; shakeSqueeze keeps
// the state, so consecutive calls continue one output stream.
struct KeccakContext
{
    std::uint64_t lanes[25];
    std::uint32_t rate;
    std::uint32_t position;
    std::uint8_t suffix;
    std::uint8_t squeezing;
};

int sha3_224Init(KeccakContext* context) noexcept;
int sha3_256Init(KeccakContext* context) noexcept;
int sha3_384Init(KeccakContext* context) noexcept;
int sha3_512Init(KeccakContext* context) noexcept;
int shake128Init(KeccakContext* context) noexcept;
int shake256Init(KeccakContext* context) noexcept;
int sha3Update(KeccakContext* context, const void* data, std::uint64_t length) noexcept;
int sha3_224Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha3_256Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha3_384Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha3_512Final(KeccakContext* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
// Status 2 for a length of 0.
int shakeSqueeze(KeccakContext* context, std::uint8_t* output, std::uint64_t length) noexcept;

}  // namespace corelib
