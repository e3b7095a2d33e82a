#include "cloud/microservices/CallBackoff.h"

#include <algorithm>

namespace microservice_api
{

namespace
{

constexpr std::int64_t BackoffInitialDelay = 10'000'000;
constexpr std::int64_t BackoffMaximumDelay = 30'000'000;
constexpr float BackoffMultiplier = 1.5F;
constexpr float BackoffJitter = 0.5F;

}  // namespace

CallBackoff::CallBackoff() : m_delay(BackoffInitialDelay), m_random(std::random_device{}()) {}

std::int64_t CallBackoff::nextWait()
{
    const std::int64_t delay = std::min(m_delay, BackoffMaximumDelay);
    m_delay = static_cast<std::int64_t>(static_cast<float>(delay) * BackoffMultiplier);
    const auto spread = static_cast<std::int64_t>(static_cast<float>(delay) * BackoffJitter);
    if (spread == 0)
        return delay;
    return std::uniform_int_distribution<std::int64_t>(delay - spread, delay + spread)(m_random);
}

}  // namespace microservice_api
