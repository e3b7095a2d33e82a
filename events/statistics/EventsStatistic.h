#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "events/model/IEventsConsumer.h"

namespace da
{
class ModuleMetadata;
}  // namespace da

namespace events
{

// The received-events counters, in the order of the server performance information in the database,
// one a line as X(Name): the enumerator is EventsCounter_Name and the counter's name in the statistics
// text is "Name". Both are expanded from this list, so they keep the one order.
#define VQ_EVENTS_COUNTERS(X)                                                                                          \
    X(Total)                                                                                                           \
    X(File)                                                                                                            \
    X(Registry)                                                                                                        \
    X(Tcp)                                                                                                             \
    X(Http)                                                                                                            \
    X(Dns)                                                                                                             \
    X(Process)                                                                                                         \
    X(CodeInjection)                                                                                                   \
    X(Dll)                                                                                                             \
    X(Traffic)                                                                                                         \
    X(Info)                                                                                                            \
    X(Metadata)                                                                                                        \
    X(Repunet)                                                                                                         \
    X(OriginUrl)                                                                                                       \
    X(Alarm)                                                                                                           \
    X(UserActivity)                                                                                                    \
    X(Wmi)                                                                                                             \
    X(AmsiTrigger)                                                                                                     \
    X(ModuleDrop)                                                                                                      \
    X(OpenProcess)                                                                                                     \
    X(TrafficSize)                                                                                                     \
    X(TrafficInterval)                                                                                                 \
    X(Execution)                                                                                                       \
    X(Subprocess)                                                                                                      \
    X(Connection)                                                                                                      \
    X(LoadUnloadDriver)                                                                                                \
    X(SystemApiCall)                                                                                                   \
    X(MultipleFilesChanged)                                                                                            \
    X(Other)

enum EventsCounter : std::size_t
{
#define VQ_EVENTS_COUNTER_ENUMERATOR(Name) EventsCounter_##Name,
    VQ_EVENTS_COUNTERS(VQ_EVENTS_COUNTER_ENUMERATOR)
#undef VQ_EVENTS_COUNTER_ENUMERATOR
    EventsCounter_Max,
};

using EventsCounters = std::array<std::uint64_t, EventsCounter_Max>;

// Counts the events of one pipeline by kind, with the time range of the events since the last flush.
// Belongs to one thread; copyable.
class EventsStatistic : public IEventsConsumer
{
public:
    // "Total" .. "Other"; "Max" for the end marker.
    static std::string_view counterName(std::size_t index) noexcept;

    EventsStatistic() = default;
    explicit EventsStatistic(const EventsCounters& counters) : m_counters(counters) {}

    // True when the event was counted; false for classes that are not counted and for repeated
    // metadata objects and module identifiers.
    bool consume(BaseEvent& event) override;
    // The next counted event starts a new time window; the counters stay.
    void flush() override { m_restartWindow = true; }

    // The debug text of the upload statistics; now decides whether the latest time is implausible.
    std::string formatStatistics(utils::TimePoint now) const;

    const EventsCounters& counters() const noexcept { return m_counters; }
    EventsCounters& counters() noexcept { return m_counters; }
    std::int64_t minTimestamp() const noexcept { return m_minTimestamp; }
    std::int64_t maxTimestamp() const noexcept { return m_maxTimestamp; }
    void setTimeRange(std::int64_t minTimestamp, std::int64_t maxTimestamp) noexcept
    {
        m_minTimestamp = minTimestamp;
        m_maxTimestamp = maxTimestamp;
    }

private:
    bool m_restartWindow = false;
    std::int64_t m_minTimestamp = std::numeric_limits<std::int64_t>::max();
    std::int64_t m_maxTimestamp = std::numeric_limits<std::int64_t>::min();
    EventsCounters m_counters{};
    std::unordered_set<const da::ModuleMetadata*> m_seenMetadata;
    std::unordered_set<utils::UniqueModuleIdentifier> m_seenModules;
};

}  // namespace events
