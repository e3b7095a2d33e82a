#pragma once

#include <cstdint>

namespace corelib
{

// MD2 (RFC 1319), kept for reading old signatures; status codes as the SHA-2 functions.
struct Md2Context
{
    std::uint8_t state[16];
    std::uint8_t checksum[16];
    std::uint8_t buffer[16];
    std::uint32_t pending;
};

int md2Init(Md2Context* context) noexcept;
void md2Update(Md2Context* context, const void* data, std::uint64_t length) noexcept;
int md2Final(Md2Context* context, std::uint8_t* output, std::uint64_t capacity) noexcept;

}  // namespace corelib
