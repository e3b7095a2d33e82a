#pragma once

#include <cstdint>

namespace corelib
{

// The SHA-2 family (FIPS 180-4) with integer status codes: 0 success, 1 a required pointer is null, 2 the
// output capacity is below the digest size. A finished context must be initialised again for a new message.
struct Sha256Context
{
    std::uint64_t compressed;
    std::uint64_t buffered;
    std::uint8_t buffer[128];
    std::uint32_t state[8];
};

struct Sha512Context
{
    std::uint64_t compressed;
    std::uint64_t buffered;
    std::uint8_t buffer[256];
    std::uint64_t state[8];
};

int sha224Init(Sha256Context* context) noexcept;
int sha256Init(Sha256Context* context) noexcept;
int sha256Update(Sha256Context* context, const void* data, std::uint64_t length) noexcept;
int sha224Final(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha256Final(Sha256Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;

int sha384Init(Sha512Context* context) noexcept;
int sha512Init(Sha512Context* context) noexcept;
int sha512_224Init(Sha512Context* context) noexcept;
int sha512_256Init(Sha512Context* context) noexcept;
int sha512Update(Sha512Context* context, const void* data, std::uint64_t length) noexcept;
int sha384Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha512Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha512_224Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha512_256Final(Sha512Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;

// One-shot digests.
int sha256(const void* data, std::uint64_t length, std::uint8_t* output, std::uint64_t capacity) noexcept;
int sha512_256(const void* data, std::uint64_t length, std::uint8_t* output, std::uint64_t capacity) noexcept;

}  // namespace corelib
