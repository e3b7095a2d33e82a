#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace events
{

class IState;
class IStatefulComponentBase;

// Keeps the event writers' per-computer states from one processing run of a computer to the next, and
// forgets the states no run has stored for a while.
class ClientStateManager
{
public:
    // The states' ages and the clean-ups are timed by time.
    ClientStateManager(IReporting& reporting, const utils::ConfigurationManager& configuration,
                       utils::ITimeSource& time);

    // Hands the stored state (if any) to the component; the entry stays, empty, while the run works.
    void takeState(std::int32_t clientId, IStatefulComponentBase& component);
    void storeState(std::int32_t clientId, IStatefulComponentBase& component);
    void discardState(std::int32_t clientId, IStatefulComponentBase& component);

    utils::Ticks stateLifeTime() const noexcept { return m_stateLifeTime; }
    utils::Ticks cleanupPeriod() const noexcept { return m_cleanupPeriod; }
    // Entries kept, empty ones included.
    std::size_t size() const;

private:
    using Key = std::pair<std::int32_t, std::uint64_t>;
    struct KeyHash
    {
        std::size_t operator()(const Key& key) const noexcept
        {
            return std::hash<std::uint64_t>()(key.second * 0x9E3779B97F4A7C15ull ^
                                              static_cast<std::uint32_t>(key.first));
        }
    };

    void cleanup(utils::TimePoint now);

    IReporting& m_reporting;
    utils::ITimeSource& m_time;
    mutable std::mutex m_mutex;
    utils::Ticks m_cleanupPeriod{};
    utils::Ticks m_stateLifeTime{};
    utils::TimePoint m_lastCleanup{};
    std::unordered_map<Key, std::shared_ptr<IState>, KeyHash> m_states;
};

}  // namespace events
