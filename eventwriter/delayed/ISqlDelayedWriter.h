#pragma once

#include "eventwriter/delayed/IDelayedRowsWriter.h"

namespace eventwriter
{

// A writer that collects figures from every event store writer of the server (module statistics, rule
// hit counts, last-used command lines, clients' status) and writes them in bulk. The maintenance tasks see
// it as a delayed rows writer (the process purge completes the last-used command lines before it deletes).
class ISqlDelayedWriter : public IDelayedRowsWriter
{
public:
    void setCompletedPeriodically(bool periodically) override { hasPeriodicTask = periodically; }

    // Set when a periodic task (or the process purge task) completes the writer; writers without one are
    // completed by each event store writer after its batch.
    bool hasPeriodicTask = false;
};

}  // namespace eventwriter
