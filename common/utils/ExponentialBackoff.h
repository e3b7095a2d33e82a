#pragma once

#include <cstdint>
#include <random>

namespace utils
{

// A delay that starts at initial, grows by multiplier up to maximum, and is spread uniformly by a
// relative jitter (0.1 means plus or minus 10 %). The unit of the delays is the owner's.
// One thread at a time.
class ExponentialBackoff
{
public:
    ExponentialBackoff(std::int64_t initial, std::int64_t maximum, float jitter, float multiplier);
    // The same with a fixed seed, for reproducible sequences in tests.
    ExponentialBackoff(std::int64_t initial, std::int64_t maximum, float jitter, float multiplier,
                       std::mt19937::result_type seed);

    std::int64_t nextDelay();

private:
    std::int64_t m_initial;
    std::int64_t m_maximum;
    float m_jitter;
    float m_multiplier;
    std::int64_t m_current;
    std::mt19937 m_engine;
};

}  // namespace utils
