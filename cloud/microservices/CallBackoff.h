#pragma once

#include <cstdint>
#include <random>

namespace microservice_api
{

// The jittered back-off of the cloud clients: 1 s initial delay, 3 s at most, multiplier 1.5, jitter 0.5. A
// call waits it between its attempts; a receiver whose start-up download missed the cloud waits it between its
// background downloads. One thread at a time.
class CallBackoff
{
public:
    CallBackoff();
    // The next wait in ticks; the first lies between 0.5 s and 1.5 s.
    std::int64_t nextWait();

private:
    std::int64_t m_delay;
    std::mt19937 m_random;
};

}  // namespace microservice_api
