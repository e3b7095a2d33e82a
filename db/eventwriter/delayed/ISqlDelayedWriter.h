#pragma once

// A writer that collects figures from every event store writer of the server (module statistics, rule
// hit counts, last-used command lines, clients' status) and writes them in bulk.
class ISqlDelayedWriter
{
public:
    virtual ~ISqlDelayedWriter() = default;
    // Writes everything collected so far.
    virtual void complete() = 0;

    // Set when a periodic task (or the process purge task) completes the writer; writers without one are
    // completed by each event store writer after its batch.
    bool hasPeriodicTask = false;
};
