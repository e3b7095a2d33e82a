#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "events/model/BaseEvent.h"
#include "events/statistics/EventsStatistic.h"
#include "eventwriter/ProcessKey.h"

class ProcessReference;

namespace eventwriter
{

class NewProcessReference;

// A process-open event's access request, stored beside the event row once the row has its id.
struct ProcessAccessRow
{
    // Position of the event's record in the worker's queue.
    std::int64_t rowIndex = -1;
    std::int64_t time = 0;
    std::uint32_t access = 0;
};

// What a script host did first: the first child it started and the first URL it requested.
struct ScriptRecord
{
    std::shared_ptr<ProcessReference> related;
    std::u16string url;
};

// A process a rule marked compromised in this batch, with the record of the event that triggered it.
struct CompromisedProcessRow
{
    // Position of the triggering record in the worker's queue; -1 when none was found.
    std::int64_t rowIndex = -1;
    std::shared_ptr<ProcessReference> process;
    // The mark itself: its time is the trigger time, its rule the marking rule.
    events::EventPtr mark;
};

}  // namespace eventwriter
