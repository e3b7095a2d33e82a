/*
 * Produces a growing sequence of delays, each optionally spread at random. m_current carries the
 * next undisturbed delay from call to call, and the engine supplies the spread. The constructor
 * without a seed draws one from the system and delegates to the other.
 */
#include "common/utils/ExponentialBackoff.h"

#include <algorithm>
#include <cmath>

namespace utils
{

namespace
{

std::mt19937::result_type randomSeed()
{
    std::random_device device;
    return device();
}

// Float to int64 conversion that saturates instead of being undefined outside the range.
std::int64_t truncateToInt64(float value)
{
    constexpr float kLimit = 9.2233715e18f;  // just below 2^63, exactly representable as float
    if (std::isnan(value))
        return 0;
    if (value >= kLimit)
        return INT64_MAX;
    if (value <= -kLimit)
        return INT64_MIN;
    return static_cast<std::int64_t>(value);
}

}  // namespace

ExponentialBackoff::ExponentialBackoff(std::int64_t initial, std::int64_t maximum, float jitter, float multiplier)
    : ExponentialBackoff(initial, maximum, jitter, multiplier, randomSeed())
{
}

ExponentialBackoff::ExponentialBackoff(std::int64_t initial, std::int64_t maximum, float jitter, float multiplier,
                                       std::mt19937::result_type seed)
    : m_initial(initial),
      m_maximum(maximum),
      m_jitter(jitter),
      m_multiplier(multiplier),
      m_current(initial),
      m_engine(seed)
{
}

std::int64_t ExponentialBackoff::nextDelay()
{
    // With initial 100, maximum 1000, multiplier 2 and jitter 0.1 the bases are 100, 200, 400,
    // 800, 1000, 1000, and the first result lies between 90 and 110. Growth starts from the capped
    // base, not from the random result, so the spread does not build up.
    const std::int64_t b = std::min(m_current, m_maximum);
    m_current = truncateToInt64(static_cast<float>(b) * m_multiplier);
    if (m_jitter == 0.0f)
        return b;
    const std::int64_t k = truncateToInt64(static_cast<float>(b) * m_jitter);
    // The distribution requires low <= high, which a negative jitter would otherwise reverse.
    const std::int64_t low = std::min(b - k, b + k);
    const std::int64_t high = std::max(b - k, b + k);
    return std::uniform_int_distribution<std::int64_t>(low, high)(m_engine);
}

}  // namespace utils
