/*
 * Feeds the MD2 functions from the hash object interface. finish sends its bytes through update,
 * so one null check covers both, and the digest is copied out of the context into m_digest.
 */
#include "corelib/pki/hash/HashAlgorithmMD2.h"

namespace corelib
{

void HashAlgorithmMD2::restart() noexcept
{
    md2Init(&m_context);
}

void HashAlgorithmMD2::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (data != nullptr)
        md2Update(&m_context, data + offset, count);
}

void HashAlgorithmMD2::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (count != 0)
        update(data, offset, count);
    md2Final(&m_context, m_digest, sizeof m_digest);
}

}  // namespace corelib
