/*
 * Passes the calls of the hash object interface on to an Md5Context. finish sends its bytes
 * through update, so one null check covers both, and the digest lands in m_digest.
 */
#include "corelib/pki/hash/HashAlgorithmMD5.h"

namespace corelib
{

void HashAlgorithmMD5::restart() noexcept
{
    m_context.init();
}

void HashAlgorithmMD5::update(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (data != nullptr)
        m_context.update(data + offset, count);
}

void HashAlgorithmMD5::finish(const std::uint8_t* data, std::uint64_t offset, std::uint64_t count) noexcept
{
    if (count != 0)
        update(data, offset, count);
    m_context.finish(m_digest, sizeof m_digest);
}

}  // namespace corelib
