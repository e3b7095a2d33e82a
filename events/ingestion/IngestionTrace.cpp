/*
 * Turns ingestion milestones into trace events. Each public call builds a descriptor from fixed
 * numbers and passes it to write, which asks the platform whether the event is enabled before
 * emitting it. Steps take their numbers from kStepEvents, and Scope pairs begin with end. No state
 * is kept between calls.
 */
#include "events/ingestion/IngestionTrace.h"

#include <string>
#include <vector>

#include "platform/TraceProvider.h"

namespace events
{

namespace ingestion_trace_detail
{

constexpr std::uint64_t kIngestionKeyword = 0x100000000000ULL;

struct StepEvents
{
    std::uint16_t beginId;
    std::uint16_t endId;
    std::uint16_t task;
};

// Indexed by IngestionTrace::Step.
constexpr StepEvents kStepEvents[] = {{11, 12, 11}, {17, 18, 13}, {19, 20, 14}, {21, 22, 15}};

platform::TraceEventDescriptor descriptor(std::uint16_t id, std::uint8_t opcode, std::uint16_t task)
{
    platform::TraceEventDescriptor result;
    result.id = id;
    result.level = 0;
    result.opcode = opcode;
    result.task = task;
    result.keyword = kIngestionKeyword;
    return result;
}

void write(const platform::TraceEventDescriptor& event, const std::vector<platform::TraceField>& fields = {})
{
    // Tracing must never disturb ingestion.
    try
    {
        if (platform::isTraceEventEnabled(event))
            platform::writeTraceEvent(event, fields);
    }
    catch (...)
    {
    }
}

}  // namespace ingestion_trace_detail

void IngestionTrace::eventRate(std::uint64_t rate)
{
    ingestion_trace_detail::write(ingestion_trace_detail::descriptor(10, 0, 10), {rate});
}

void IngestionTrace::eventsTypeCounter(std::string_view name, std::uint32_t count)
{
    const auto event = ingestion_trace_detail::descriptor(23, 0, 16);
    // Asked here as well as in write, so that a disabled event costs no string construction.
    if (!platform::isTraceEventEnabled(event))
        return;
    ingestion_trace_detail::write(event, {name.empty() ? std::string("NULL") : std::string(name), count});
}

void IngestionTrace::begin(Step step)
{
    // The enum value is the row number, with no range check: FirstPass is 2 and so writes id 19
    // under task 14. A new Step needs its row at the same position.
    const auto& events = ingestion_trace_detail::kStepEvents[static_cast<std::size_t>(step)];
    ingestion_trace_detail::write(ingestion_trace_detail::descriptor(events.beginId, 1, events.task));
}

void IngestionTrace::end(Step step)
{
    const auto& events = ingestion_trace_detail::kStepEvents[static_cast<std::size_t>(step)];
    ingestion_trace_detail::write(ingestion_trace_detail::descriptor(events.endId, 2, events.task));
}

}  // namespace events
