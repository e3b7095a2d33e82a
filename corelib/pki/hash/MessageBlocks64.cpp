#include "corelib/pki/hash/MessageBlocks64.h"

#include <cstring>

namespace corelib
{

void MessageBlocks64::update(std::uint32_t* state, Compress compress, const void* data, std::uint64_t length) noexcept
{
    if (data == nullptr || length == 0)
        return;
    const auto* input = static_cast<const std::uint8_t*>(data);
    const std::uint64_t buffered = m_length % 64;
    m_length += length;
    if (buffered != 0)
    {
        const std::uint64_t take = length < 64 - buffered ? length : 64 - buffered;
        std::memcpy(m_buffer + buffered, input, take);
        if (buffered + take < 64)
            return;
        compress(state, m_buffer, 1);
        input += take;
        length -= take;
    }
    const std::uint64_t blocks = length / 64;
    if (blocks != 0)
        compress(state, input, blocks);
    std::memcpy(m_buffer, input + 64 * blocks, length % 64);
}

void MessageBlocks64::pad(std::uint32_t* state, Compress compress, LengthOrder order) noexcept
{
    const std::uint64_t bits = m_length * 8;
    const std::uint64_t buffered = m_length % 64;
    m_buffer[buffered] = 0x80;
    std::memset(m_buffer + buffered + 1, 0, 63 - buffered);
    if (buffered >= 56)
    {
        // No room for the length field: it goes into a block of its own.
        compress(state, m_buffer, 1);
        std::memset(m_buffer, 0, 56);
    }
    for (int i = 0; i < 8; ++i)
        m_buffer[56 + i] = static_cast<std::uint8_t>(bits >> (order == LengthOrder::BigEndian ? 56 - 8 * i : 8 * i));
    compress(state, m_buffer, 1);
    // The count takes the padding in as well, as though it had come through update.
    m_length += (buffered >= 56 ? 128 : 64) - buffered;
}

}  // namespace corelib
