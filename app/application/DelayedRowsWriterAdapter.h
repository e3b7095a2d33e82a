#pragma once

#include "db/eventwriter/delayed/ISqlDelayedWriter.h"
#include "tasks/database/IDelayedRowsWriter.h"

namespace application
{

// Lets the process purge task complete the event store's last-used command lines writer before each
// chunk it deletes: the maintenance tasks know only the rows writer's interface.
class DelayedRowsWriterAdapter : public IDelayedRowsWriter
{
public:
    explicit DelayedRowsWriterAdapter(ISqlDelayedWriter& writer) : m_writer(writer) {}

    void complete() override { m_writer.complete(); }
    void setCompletedPeriodically(bool periodically) override { m_writer.hasPeriodicTask = periodically; }

private:
    ISqlDelayedWriter& m_writer;
};

}  // namespace application
