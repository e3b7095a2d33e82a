#pragma once

#include <cstdint>
#include <string_view>

namespace events
{

// The ingestion's events of the performance trace provider: written only while a trace session enabled
// the general group, so the calls cost an atomic read otherwise.
class IngestionTrace
{
public:
    enum class Step : std::uint8_t
    {
        ScheduleEventsUpload,
        ProcessQueuedBundles,
        FirstPass,
        SecondPass,
    };

    // The rate of the one-minute measurement.
    static void eventRate(std::uint64_t rate);
    // One "BackEnd/Events_Type" counter of a processing cycle; an empty name is written as "NULL".
    static void eventsTypeCounter(std::string_view name, std::uint32_t count);
    static void begin(Step step);
    static void end(Step step);

    // Begin at construction, end at destruction (also when the step leaves by an exception).
    class Scope
    {
    public:
        explicit Scope(Step step) : m_step(step) { begin(step); }
        ~Scope() { end(m_step); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Step m_step;
    };
};

}  // namespace events
