#include "corelib/pki/bigint/MontgomeryContext.h"

#include <cstdlib>
#include <cstring>

#include "corelib/pki/bigint/Limbs.h"

namespace corelib
{

MontgomeryContext::~MontgomeryContext()
{
    std::free(m_block);
}

bool MontgomeryContext::Build(const std::uint64_t* modulus, std::uint32_t n) noexcept
{
    std::free(m_block);
    m_block = static_cast<std::uint64_t*>(std::calloc(5 * static_cast<std::size_t>(n) + 5, sizeof(std::uint64_t)));
    if (m_block == nullptr)
        return false;
    m_n = n;
    m_next = m_block;
    std::uint64_t c = 0 - modulus[0];
    std::uint64_t d = 1;
    for (int i = 0; i < 32; ++i)
    {
        d *= c * c * c;
        c = c * c * c * c;
    }
    // d = (-N0)^(2^64 - 1) = (-N0)^-1, the inverse of an odd number having order dividing 2^63.
    m_n0Inverse = d;
    m_modulus = m_next;
    std::memcpy(m_modulus, modulus, n * sizeof(std::uint64_t));
    m_modulus[n] = 0;
    m_next += n + 1;
    m_rSquared = m_next;
    m_next += n + 1;
    std::uint64_t* scratch = m_next;
    std::memset(scratch, 0, (2 * static_cast<std::size_t>(n) + 2) * sizeof(std::uint64_t));
    scratch[2 * n] = 1;
    if (!LimbsDivide(nullptr, 0, m_rSquared, scratch, 2 * n + 2, m_modulus, n + 1))
        m_rSquared = nullptr;
    return true;
}

std::uint64_t* MontgomeryContext::Reduce(std::uint64_t* t) noexcept
{
    using Wide = unsigned __int128;
    const std::uint32_t n = m_n;
    for (std::uint32_t i = 0; i < n; ++i)
    {
        const std::uint64_t m = t[i] * m_n0Inverse;
        std::uint64_t carry = 0;
        for (std::uint32_t j = 0; j < n; ++j)
        {
            const Wide sum = Wide{m} * m_modulus[j] + t[i + j] + carry;
            t[i + j] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
        for (std::uint32_t k = i + n; carry != 0 && k < 2 * n + 1; ++k)
        {
            const Wide sum = Wide{t[k]} + carry;
            t[k] = static_cast<std::uint64_t>(sum);
            carry = static_cast<std::uint64_t>(sum >> 64);
        }
    }
    std::uint64_t* result = t + n;
    std::int64_t i = n;
    while (i >= 0 && result[i] == m_modulus[i])
        --i;
    if (i < 0 || result[i] > m_modulus[i])
        LimbsSubtract(result, m_modulus, n + 1);
    return result;
}

}  // namespace corelib
