/*
 * Passes the calls of the hash object interface on to a Sha1Context, which keeps the digest
 * itself; finish sends its bytes through update for the null check.
 */
#include "corelib/pki/hash/HashAlgorithmSHA1.h"

namespace corelib
{

void HashAlgorithmSHA1::restart() noexcept
{
    m_context.init();
}

void HashAlgorithmSHA1::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (data != nullptr)
        m_context.update(data + offset, count);
}

void HashAlgorithmSHA1::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (count != 0)
        update(data, offset, count);
    m_context.finish();
}

}  // namespace corelib
