#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"

namespace vqtest
{

// A time source whose clocks move only when the test says so. Waits never time out by themselves: they
// end when the waiting code is notified or when the test advances the wall clock. Every wait is counted,
// so a test can tell when a waiting thread has looked at the new time and gone back to sleep. Safe to
// read and move from any thread, also from inside the code under test.
class FakeTimeSource : public utils::ITimeSource
{
public:
    FakeTimeSource() = default;
    explicit FakeTimeSource(utils::TimePoint start) : m_wall(start) {}

    utils::TimePoint now() const override
    {
        std::lock_guard lock(m_mutex);
        if (!m_readings.empty())
        {
            m_wall = m_readings.front();
            m_readings.pop_front();
        }
        return m_wall;
    }

    std::chrono::steady_clock::time_point steadyNow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_steady;
    }

    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
              std::optional<std::chrono::milliseconds> timeout) override
    {
        {
            std::lock_guard own(m_mutex);
            bool known = false;
            for (const auto& sleeper : m_sleepers)
                known = known || sleeper.second == &condition;
            if (!known)
                m_sleepers.emplace_back(lock.mutex(), &condition);
            m_lastTimeout = timeout;
            ++m_waits;
            m_waitsChanged.notify_all();
        }
        condition.wait(lock);
    }

    // Moves the wall clock and wakes the sleeping waiters. A waiter's mutex is taken before the
    // notification, so a waiter that read the old time cannot miss it.
    void advance(utils::Ticks by)
    {
        std::vector<std::pair<std::mutex*, std::condition_variable*>> sleepers;
        {
            std::lock_guard lock(m_mutex);
            m_wall += by;
            sleepers = m_sleepers;
        }
        for (auto& [mutex, condition] : sleepers)
        {
            std::lock_guard lock(*mutex);
            condition->notify_all();
        }
    }

    // Moves the steady clock alone, waking nobody: a test that needs the waiters to look again follows
    // it with advance(Ticks(0)).
    void advanceSteady(std::chrono::nanoseconds by)
    {
        std::lock_guard lock(m_mutex);
        m_steady += by;
    }

    // The next wall-clock readings give these times, one per reading; the clock then stays at the last.
    void stepThrough(std::vector<utils::TimePoint> times)
    {
        std::lock_guard lock(m_mutex);
        m_readings.assign(times.begin(), times.end());
    }

    std::uint64_t waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

    // Blocks until at least `count` waits have started; false after a generous bound (only reached when
    // the waiting code is stuck).
    bool awaitWaits(std::uint64_t count) const
    {
        std::unique_lock lock(m_mutex);
        return m_waitsChanged.wait_for(lock, std::chrono::seconds(20), [&] { return m_waits >= count; });
    }

    // Blocks until the latest wait had this timeout (nothing: an unbounded wait); false after a generous
    // bound.
    bool awaitLastTimeout(std::optional<std::chrono::milliseconds> timeout) const
    {
        std::unique_lock lock(m_mutex);
        return m_waitsChanged.wait_for(lock, std::chrono::seconds(20),
                                       [&] { return m_waits > 0 && m_lastTimeout == timeout; });
    }

    std::optional<std::chrono::milliseconds> lastTimeout() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastTimeout;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_waitsChanged;
    mutable utils::TimePoint m_wall{};
    mutable std::deque<utils::TimePoint> m_readings;
    // A second past the clock's zero, so that code under test may look a moment back.
    std::chrono::steady_clock::time_point m_steady{std::chrono::seconds(1)};
    std::vector<std::pair<std::mutex*, std::condition_variable*>> m_sleepers;
    std::optional<std::chrono::milliseconds> m_lastTimeout;
    std::uint64_t m_waits = 0;
};

}  // namespace vqtest
