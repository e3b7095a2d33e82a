#include "corelib/pki/hash/MessageBlocks64.h"

namespace corelib
{

void MessageBlocks64::update(std::uint32_t* state, Compress compress, const void* data, std::uint64_t length) noexcept
{
    if (data == nullptr)
        return;
    const auto* input = static_cast<const std::uint8_t*>(data);
    for (std::uint64_t i = 0; i < length; ++i)
    {
        m_buffer[m_length % 64] = input[i];
        if (++m_length % 64 == 0)
            compress(state, m_buffer);
    }
}

void MessageBlocks64::pad(std::uint32_t* state, Compress compress, LengthOrder order) noexcept
{
    const std::uint64_t bits = m_length * 8;
    const std::uint8_t one = 0x80;
    update(state, compress, &one, 1);
    const std::uint8_t zero = 0;
    while (m_length % 64 != 56)
        update(state, compress, &zero, 1);
    std::uint8_t field[8];
    for (int i = 0; i < 8; ++i)
        field[i] = static_cast<std::uint8_t>(bits >> (order == LengthOrder::BigEndian ? 56 - 8 * i : 8 * i));
    update(state, compress, field, 8);
}

}  // namespace corelib
