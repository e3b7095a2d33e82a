#include "common/scheduler/ISchedulerClock.h"

namespace
{

class RealSchedulerClock : public ISchedulerClock
{
public:
    utils::TimePoint now() const override { return utils::nowTicks(); }

    std::chrono::steady_clock::time_point steadyNow() const override { return std::chrono::steady_clock::now(); }

    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
              std::optional<std::chrono::milliseconds> timeout) override
    {
        if (timeout)
            condition.wait_for(lock, *timeout);
        else
            condition.wait(lock);
    }
};

}  // namespace

ISchedulerClock& realSchedulerClock()
{
    static RealSchedulerClock instance;
    return instance;
}
