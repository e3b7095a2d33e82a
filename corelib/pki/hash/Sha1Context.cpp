#include "corelib/pki/hash/Sha1Context.h"

#include "corelib/pki/hash/Sha1BlockRoutines.h"

namespace corelib
{

namespace
{

// The process-wide routine, looked up at each call: one atomic load per run of blocks.
void sha1Compress(std::uint32_t* state, const std::uint8_t* data, std::uint64_t blocks) noexcept
{
    sha1BlockRoutine()(state, data, blocks);
}

}  // namespace

void Sha1Context::init() noexcept
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xEFCDAB89;
    m_state[2] = 0x98BADCFE;
    m_state[3] = 0x10325476;
    m_state[4] = 0xC3D2E1F0;
    m_blocks.reset();
    sha1BlockRoutine();  // chooses the block routine before the first block
}

void Sha1Context::update(const void* data, std::uint64_t length) noexcept
{
    m_blocks.update(m_state, sha1Compress, data, length);
}

void Sha1Context::finish() noexcept
{
    m_blocks.pad(m_state, sha1Compress, MessageBlocks64::LengthOrder::BigEndian);
}

const std::uint8_t* Sha1Context::digest() noexcept
{
    for (int i = 0; i < 20; ++i)
        m_digest[i] = static_cast<std::uint8_t>(m_state[i / 4] >> (24 - 8 * (i % 4)));
    return m_digest;
}

}  // namespace corelib
