#pragma once

#include "events/model/IEventsConsumer.h"

#include <iosfwd>

namespace events
{

// An events consumer that renders what it is fed into a character stream: the process's standard
// output until its owner points it elsewhere. Flushing the stream is the consumer's state check.
class StreamWriter : public IEventsConsumer
{
public:
    StreamWriter();
    explicit StreamWriter(std::ostream& out) : m_out(&out) {}

    bool checkState() final { return flushStream(); }

    // Flushes this writer's own stream; true.
    virtual bool flushStream();
    // Whether a file for this writer's output must be opened in binary mode.
    virtual bool isBinary() const { return false; }

    std::ostream& output() const noexcept { return *m_out; }
    void setOutput(std::ostream& out) noexcept { m_out = &out; }

private:
    std::ostream* m_out;
};

}  // namespace events
