#pragma once

namespace eventwriter
{

// A writer of the event store that keeps rows back and writes them in batches (the agents' status rows,
// the processes' last-used command lines). The maintenance tasks only make it write what it holds.
class IDelayedRowsWriter
{
public:
    virtual ~IDelayedRowsWriter() = default;
    // Writes the pending rows now.
    virtual void complete() = 0;
    // Set by whoever completes the writer periodically, so that it stops doing so on its own.
    virtual void setCompletedPeriodically(bool periodically) = 0;
};

}  // namespace eventwriter
