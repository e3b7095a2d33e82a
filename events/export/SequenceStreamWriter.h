#pragma once

#include "events/export/StreamWriter.h"

namespace events
{

// Renders each event as one text line of an event dump: an optional time column, the type name and
// the values of the event's class, separated by ", ". An optional header block naming the columns of
// every type comes before the first line. Classes without a line of their own write nothing and are
// answered false.
class SequenceStreamWriter : public StreamWriter
{
public:
    struct Settings
    {
        bool withTimestamps = false;
        // Every process reference carries the process's 64-bit key.
        bool withProcessKeys = false;
        // The header block is written before the first event.
        bool headerPending = false;
        // The header block also names the rule-action types.
        bool headerWithRuleActions = false;
    };

    explicit SequenceStreamWriter(Settings settings) : m_settings(settings) {}
    SequenceStreamWriter(std::ostream& out, Settings settings) : StreamWriter(out), m_settings(settings) {}

    bool consume(BaseEvent& event) override;

private:
    void writeHeader();

    Settings m_settings;
};

}  // namespace events
